// "Mis presets": saving, loading, renaming and deleting the user's own presets through the preset
// browser, recognising them from the host's values, stepping through them with the factory ones,
// the "Mantener tonalidad y salida" lock, the list's answers (good, skipped, garbled), the browser's
// local storage as the store when there is no plug-in, and the browser's opening time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { createRequire } from 'node:module';
import { startServer, launchBrowser, openPage, openPageWithClock, text, knobValue, presetLabel, chooseKey, keyValue } from './helpers.mjs';
import { installNative, nativeOf, relayMessages, DEFAULTS } from './native.mjs';

const AXE = await fs.readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const sound = overrides => ({ ...DEFAULTS, ...overrides });
// The same sound as a host's floats carry it: every value that is not a whole number moved by `off`.
const nudged = (values, off) => Object.fromEntries(Object.entries(values).map(([k, v]) => [k, typeof v === 'number' && !Number.isInteger(v) ? v + off : v]));
// Three presets of the user, given to the native side out of order; the page lists them by name,
// case and accents aside: amanecer, Éxtasis, Zumbido (combined indices 30, 31 and 32).
const MINE = [
  { name: 'Zumbido', values: sound({ rise: 0.9, reverb: 0.1, key: 5, out: -3 }) },
  { name: 'amanecer', values: sound({ length: 2, pitchEnd: 24, rateCurve: -0.2 }) },
  { name: 'Éxtasis', values: sound({ rateOn: false, noiseRes: 0.8, pitchWidth: 0.7 }) },
];
const MINE_SORTED = ['amanecer', 'Éxtasis', 'Zumbido'];
const SAVED = 'Guardado en Mis presets.';

// The page inside a stand-in of the plug-in, connected and with every reply delivered.
async function plugin({ values, prefs, presets = MINE, skipped = [], viewport = { width: 1000, height: 760 } } = {}) {
  const { page, errors } = await openPage(browser, server, { viewport, beforeLoad: p => installNative(p, { values, prefs, presets, skipped }) });
  await page.waitForSelector('body[data-bridge="connected"]');
  const native = nativeOf(page);
  await native.settle();
  return { page, errors, native };
}

// The page in a plain browser, with the user presets' storage holding `stored` (a text; null for
// nothing) when it loads.
async function inBrowser(stored = null, options = {}) {
  const { page, errors } = await openPage(browser, server, options);
  await page.evaluate(s => {
    localStorage.clear();
    if (s !== null) localStorage.setItem('vornRiser.userPresets', s);
  }, stored);
  await page.reload();
  return { page, errors };
}

const menu = page => page.locator('#presetMenu');
const userList = page => page.locator('#userPresetList button').allTextContents();
const marked = page => page.locator('#presetMenu [aria-current="true"]').allTextContents();
const focused = page => page.evaluate(() => document.activeElement.id || document.activeElement.textContent);
const storedPresets = page => page.evaluate(() => JSON.parse(localStorage.getItem('vornRiser.userPresets')));

async function openBrowser(page, native) {
  if (await menu(page).isHidden()) await page.locator('#presetBtn').click();
  if (native) await native.settle();
}

// "Guardar como…", a name, Enter.
async function saveAs(page, native, name) {
  await openBrowser(page, native);
  await page.locator('#savePresetBtn').click();
  await page.locator('#presetNameInput').fill(name);
  await page.keyboard.press('Enter');
  if (native) await native.settle();
}

test('saving: a new name is saved as what sounds, becomes current and is marked; an existing one asks first', async () => {
  const { page, errors, native } = await plugin();
  await page.locator('.seg[data-param="tail"] button', { hasText: 'Corte seco' }).click();
  await native.settle();
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Subida Clásica *']);

  await saveAs(page, native, '  Mi corte  ');
  assert.deepEqual(await native.calls('vornSavePreset'), [['Mi corte', false]], 'trimmed by the page, never overwriting unasked');
  const saved = await page.evaluate(() => window.__native.presets.find(p => p.name === 'Mi corte'));
  assert.equal(saved.values.tail, 1, 'the native side keeps what sounds');
  assert.deepEqual(await presetLabel(page), ['Mis presets', 'Mi corte']);
  assert.deepEqual(await userList(page), ['amanecer', 'Éxtasis', 'Mi corte', 'Zumbido']);
  assert.deepEqual(await marked(page), ['Mi corte']);
  assert.equal(await text(page, '#toast'), SAVED);
  assert.deepEqual([await menu(page).isVisible(), await page.locator('#presetForm').isHidden(), await focused(page)], [true, true, 'savePresetBtn']);

  // The same name in other letters: the page asks, and cancelling writes nothing.
  await page.locator('#savePresetBtn').click();
  assert.equal(await page.locator('#presetNameInput').inputValue(), 'Mi corte', 'the current user preset\'s name is suggested');
  await page.locator('#presetNameInput').fill('MI CORTE');
  await page.locator('#presetFormOk').click();
  assert.equal(await text(page, '#presetFormMsg'), 'Ya tienes un preset «Mi corte». ¿Reemplazarlo?');
  assert.equal(await text(page, '#presetFormOk'), 'Reemplazar');
  await page.locator('#presetFormCancel').click();
  await native.settle();
  assert.equal((await native.calls('vornSavePreset')).length, 1);
  assert.equal(await page.locator('#presetForm').isHidden(), true);

  // Asked again, typing takes the question back; answered, the preset is replaced.
  await page.locator('[data-knob="reverb"] .dial').focus();
  await page.keyboard.press('ArrowUp');
  await page.locator('#savePresetBtn').click();
  await page.keyboard.press('Enter');
  assert.match(await text(page, '#presetFormMsg'), /¿Reemplazarlo\?$/);
  await page.keyboard.press('End');
  await page.keyboard.type('!');
  assert.deepEqual([await text(page, '#presetFormMsg'), await text(page, '#presetFormOk')], ['', 'Guardar']);
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await native.settle();
  assert.deepEqual((await native.calls('vornSavePreset')).slice(1), [['Mi corte', true]]);
  const replaced = await page.evaluate(() => window.__native.presets.filter(p => p.name.toLowerCase() === 'mi corte'));
  assert.deepEqual(replaced.map(p => [p.name, Math.round(p.values.reverb * 100)]), [['Mi corte', 39]]);
  assert.deepEqual([await presetLabel(page), await userList(page)], [['Mis presets', 'Mi corte'], ['amanecer', 'Éxtasis', 'Mi corte', 'Zumbido']]);
  assert.deepEqual(errors, []);
});

test('the native side has the last word: a name it already has is asked about, and its error is shown in a toast', async () => {
  const { page, errors, native } = await plugin();
  // A file copied into the folder after the browser read the list.
  await openBrowser(page, native);
  await page.evaluate(() => window.__native.presets.push({ name: 'Recién copiado', values: window.__native.presets[0].values }));
  await saveAs(page, native, 'recién copiado');
  assert.equal(await text(page, '#presetFormMsg'), 'Ya tienes un preset «recién copiado». ¿Reemplazarlo?');
  await page.keyboard.press('Enter');
  await native.settle();
  assert.deepEqual(await native.calls('vornSavePreset'), [['recién copiado', false], ['recién copiado', true]]);
  assert.ok((await userList(page)).includes('recién copiado'));

  await native.reply('vornSavePreset', { ok: false, name: 'Otro', exists: false, error: 'No hay espacio en el disco.' });
  await page.locator('#savePresetBtn').click();
  await page.locator('#presetNameInput').fill('Otro');
  await page.keyboard.press('Enter');
  await native.settle();
  assert.equal(await text(page, '#toast'), 'No hay espacio en el disco.');
  assert.deepEqual([await page.locator('#presetForm').isVisible(), await page.locator('#presetNameInput').inputValue()], [true, 'Otro'],
    'the form stays with what was typed');
  assert.deepEqual(errors.filter(e => !e.startsWith('Vorn Riser: no se pudo cambiar Mis presets')), []);
});

test('name rules: the page explains before asking the store', async () => {
  const { page, native } = await plugin();
  const cases = [
    // [typed, message, or the name saved]
    ['', 'Escribe un nombre.'],
    ['    ', 'Escribe un nombre.'],
    ['x'.repeat(61), 'El nombre puede tener hasta 60 caracteres.'],
    ['una\tpestaña', 'El nombre no puede llevar tabulaciones ni saltos de línea.'],
    ['Drop / intro', 'El nombre no puede llevar / ni \\.'],
    ['..\\..\\fuera', 'El nombre no puede llevar / ni \\.'],
    ['x'.repeat(60), { saved: 'x'.repeat(60) }],
    ['🔥'.repeat(60), { saved: '🔥'.repeat(60) }],
    ['Drop: intro v1.2 ñandú %20', { saved: 'Drop: intro v1.2 ñandú %20' }],
  ];
  for (const [typed, expected] of cases) {
    await openBrowser(page, native);
    await page.locator('#savePresetBtn').click();
    await page.locator('#presetNameInput').evaluate((input, v) => { input.value = v; }, typed);
    await page.keyboard.press('Enter');
    await native.settle();
    const calls = await native.calls('vornSavePreset');
    if (typeof expected === 'string') {
      assert.equal(await text(page, '#presetFormMsg'), expected, JSON.stringify(typed));
      assert.equal(calls.length, 0, JSON.stringify(typed));
      await page.keyboard.press('Escape');
    } else {
      assert.deepEqual(calls.at(-1), [expected.saved, false]);
      assert.equal((await presetLabel(page))[1], expected.saved);
    }
  }
});

test('loading from the list, and the host\'s values recognised as a user preset within 0.006, with the edited mark as for any preset', async () => {
  const { page, errors, native } = await plugin();
  await openBrowser(page, native);
  assert.deepEqual(await userList(page), MINE_SORTED);
  assert.deepEqual(await page.locator('#userPresets h3').allTextContents(), ['Mis presets']);
  await page.locator('#userPresetList button', { hasText: 'Zumbido' }).click();
  await native.settle();
  assert.equal(await menu(page).isHidden(), true);
  assert.deepEqual(await presetLabel(page), ['Mis presets', 'Zumbido']);
  assert.deepEqual([await knobValue(page, 'rise'), await knobValue(page, 'out'), await keyValue(page)], ['90%', '-3.0 dB', '5'],
    'a user preset holds its own key and output');
  await native.reply('vornExport', { ok: true, error: '', path: '/tmp/x.wav', name: 'Vorn Riser - Zumbido - 124 BPM - 8 compases.wav' });
  await page.locator('#exportBtn').click();
  await native.settle();
  assert.deepEqual(await native.calls('vornExport'), [['Zumbido']]);

  await page.locator('.seg[data-param="length"] button', { hasText: '16' }).click();
  await native.settle();
  assert.deepEqual(await presetLabel(page), ['Mis presets', 'Zumbido *']);
  await native.host('reverb', 0.5);
  assert.deepEqual(await presetLabel(page), ['Mis presets', 'Zumbido *'], 'the host changing something else keeps the mark');
  await page.locator('#presetBtn').click();
  await page.locator('#userPresetList button', { hasText: 'Zumbido' }).click();
  await native.settle();
  assert.deepEqual(await presetLabel(page), ['Mis presets', 'Zumbido']);

  const cases = [
    // [how far every non-whole value of "Éxtasis" is from the host's, label]
    [0.005, ['Mis presets', 'Éxtasis']],
    [-0.0059, ['Mis presets', 'Éxtasis']],
    [0.0061, ['Tu ajuste', 'Personalizado']],
  ];
  for (const [off, label] of cases) {
    const host = await plugin({ values: nudged(MINE[2].values, off) });
    assert.deepEqual(await presetLabel(host.page), label, `off by ${off}, recognised at connection`);
    await host.page.close();
  }
  assert.deepEqual(errors, []);

  // One sound kept under two names: the host's values show the first, a load (and the host's echo
  // of the values it sends) keeps the one loaded.
  const twice = await plugin({ presets: [...MINE, { name: 'Zumbido 2', values: MINE[0].values }], values: nudged(MINE[0].values, 0.004) });
  assert.deepEqual(await presetLabel(twice.page), ['Mis presets', 'Zumbido']);
  await twice.page.locator('#nextPreset').click();
  await twice.native.settle();
  assert.deepEqual(await presetLabel(twice.page), ['Mis presets', 'Zumbido 2']);
});

test('the arrows step through the factory presets, then the user\'s in name order, and wrap around', async () => {
  const { page, native } = await plugin();
  const cases = [
    // [start, button, name shown]
    ['Hielo', '#nextPreset', 'amanecer'],
    ['amanecer', '#nextPreset', 'Éxtasis'],
    ['Zumbido', '#nextPreset', 'Subida Clásica'],
    ['Subida Clásica', '#prevPreset', 'Zumbido'],
    ['amanecer', '#prevPreset', 'Hielo'],
    ['custom', '#prevPreset', 'Zumbido'],
    ['custom', '#nextPreset', 'Subida Clásica'],
  ];
  for (const [start, button, expected] of cases) {
    if (start === 'custom') await native.host('rise', 0.123);
    else {
      await openBrowser(page, native);
      await page.locator('#presetMenu button[data-preset]', { hasText: new RegExp(`^${start}$`) }).click();
      await native.settle();
    }
    await page.locator(button).click();
    await native.settle();
    assert.equal(await text(page, '#presetName'), expected, `${start} ${button}`);
  }
});

test('renaming: the current user preset takes its new name everywhere; a taken name is refused, another case of its own is fine', async () => {
  const { page, errors, native } = await plugin();
  await openBrowser(page, native);
  assert.deepEqual([await page.locator('#renamePresetBtn').isDisabled(), await page.locator('#deletePresetBtn').isDisabled()], [true, true],
    'a factory preset can be neither renamed nor deleted');
  await page.locator('#userPresetList button', { hasText: 'amanecer' }).click();
  await native.settle();
  await openBrowser(page, native);
  await page.locator('#renamePresetBtn').click();
  assert.deepEqual([await focused(page), await page.locator('#presetNameInput').inputValue(), await text(page, '#presetNameLabel')],
    ['presetNameInput', 'amanecer', 'Nuevo nombre']);

  const cases = [
    // [typed, message in the form, or the new name]
    ['zumbido', 'Ya tienes un preset «Zumbido». Elige otro nombre.'],
    ['', 'Escribe un nombre.'],
    ['Amanecer', { name: 'Amanecer' }],
    ['Atardecer', { name: 'Atardecer' }],
  ];
  for (const [typed, expected] of cases) {
    if (await page.locator('#presetForm').isHidden()) await page.locator('#renamePresetBtn').click();
    await page.locator('#presetNameInput').fill(typed);
    await page.keyboard.press('Enter');
    await native.settle();
    if (typeof expected === 'string') {
      assert.equal(await text(page, '#presetFormMsg'), expected, typed);
      continue;
    }
    assert.equal(await page.locator('#presetForm').isHidden(), true, typed);
    assert.equal(await text(page, '#toast'), `Listo, ahora se llama «${expected.name}».`);
    assert.deepEqual(await presetLabel(page), ['Mis presets', expected.name]);
    assert.deepEqual(await marked(page), [expected.name]);
    assert.equal(await focused(page), 'renamePresetBtn');
  }
  assert.deepEqual(await native.calls('vornRenamePreset'), [['amanecer', 'Amanecer'], ['Amanecer', 'Atardecer']]);
  assert.deepEqual(await userList(page), ['Atardecer', 'Éxtasis', 'Zumbido']);
  assert.deepEqual((await page.evaluate(() => window.__native.presets.map(p => p.name))).sort(), ['Atardecer', 'Zumbido', 'Éxtasis'].sort());

  // A name the native side finds taken although the page's list did not show it.
  await page.evaluate(() => window.__native.presets.push({ name: 'Oculto', values: window.__native.presets[0].values }));
  await page.locator('#renamePresetBtn').click();
  await page.locator('#presetNameInput').fill('oculto');
  await page.keyboard.press('Enter');
  await native.settle();
  assert.equal(await text(page, '#presetFormMsg'), 'Ya tienes un preset «oculto». Elige otro nombre.');
  assert.deepEqual(errors, []);
});

test('deleting asks first; the current preset deleted leaves the sound as it is, as "Personalizado"', async () => {
  const { page, errors, native } = await plugin();
  await openBrowser(page, native);
  await page.locator('#userPresetList button', { hasText: 'Éxtasis' }).click();
  await native.settle();
  await openBrowser(page, native);
  await page.locator('#deletePresetBtn').click();
  assert.deepEqual([await text(page, '#presetFormMsg'), await page.locator('#presetNameInput').isHidden(), await text(page, '#presetFormOk'), await focused(page)],
    ['¿Borrar «Éxtasis»? No se puede deshacer.', true, 'Borrar', 'presetFormOk']);
  await page.locator('#presetFormCancel').click();
  await native.settle();
  assert.deepEqual([await native.calls('vornDeletePreset'), await focused(page), await userList(page)], [[], 'deletePresetBtn', MINE_SORTED]);

  const before = await relayMessages(page);
  await page.locator('#deletePresetBtn').click();
  await page.keyboard.press('Enter');
  await native.settle();
  assert.deepEqual(await native.calls('vornDeletePreset'), [['Éxtasis']]);
  assert.deepEqual(await userList(page), ['amanecer', 'Zumbido']);
  assert.deepEqual(await presetLabel(page), ['Tu ajuste', 'Personalizado']);
  assert.equal(await text(page, '#toast'), 'Borraste «Éxtasis» de Mis presets.');
  assert.deepEqual(await relayMessages(page), before, 'the sound is left alone');
  assert.equal(await page.getByRole('button', { name: 'Prender o apagar Golpes' }).getAttribute('aria-pressed'), 'false');
  assert.deepEqual([await page.locator('#deletePresetBtn').isDisabled(), await focused(page)], [true, 'savePresetBtn']);

  // Deleting the last one leaves the list's empty text.
  for (const name of ['amanecer', 'Zumbido']) {
    await page.locator('#userPresetList button', { hasText: name }).click();
    await openBrowser(page, native);
    await page.locator('#deletePresetBtn').click();
    await page.locator('#presetFormOk').click();
    await native.settle();
  }
  assert.equal(await text(page, '#userPresetList'), 'Todavía no tienes presets propios. Arma un sonido que te guste y toca «Guardar como…».');
  assert.deepEqual(errors, []);
});

test('the form\'s question is read and seen before the buttons that answer it', async () => {
  const { page, native } = await plugin();
  await openBrowser(page, native);
  await page.locator('#userPresetList button', { hasText: 'Zumbido' }).click();
  await native.settle();
  await openBrowser(page, native);
  for (const [opener, answer] of [['#deletePresetBtn', null], ['#savePresetBtn', 'Zumbido']]) {
    await page.locator(opener).click();
    if (answer) {
      await page.locator('#presetNameInput').fill(answer);
      await page.keyboard.press('Enter');                  // an existing name: "¿Reemplazarlo?"
    }
    const [question, ok, cancel] = await Promise.all(['#presetFormMsg', '#presetFormOk', '#presetFormCancel'].map(s => page.locator(s).boundingBox()));
    const order = await page.evaluate(() => {
      const [msg, ok] = ['presetFormMsg', 'presetFormOk'].map(id => document.getElementById(id));
      return Boolean(msg.compareDocumentPosition(ok) & Node.DOCUMENT_POSITION_FOLLOWING);
    });
    assert.ok(question.height > 0 && question.y + question.height <= Math.min(ok.y, cancel.y), `${opener}: the question above its buttons`);
    assert.equal(order, true, `${opener}: the question first in reading order`);
    assert.equal(await page.locator('#presetFormOk').getAttribute('aria-describedby'), 'presetFormMsg');
    await page.locator('#presetFormCancel').click();
  }
});

test('a long preset name is cut with an ellipsis: the button keeps its width and the arrows their place; the whole name is its tooltip', async () => {
  const long = 'Subida larguísima para el drop del festival de verano, versión 2';
  const { page, native } = await plugin({ presets: [{ name: long.slice(0, 60), values: sound({ rise: 0.3 }) }, ...MINE] });
  const place = () => Promise.all(['#prevPreset', '#presetBtn', '#nextPreset'].map(s => page.locator(s).boundingBox()));
  const before = await place();
  await openBrowser(page, native);
  await page.locator('#userPresetList button', { hasText: long.slice(0, 20) }).click();
  await native.settle();
  assert.deepEqual(await place(), before);
  const name = page.locator('#presetName');
  assert.ok(await name.evaluate(el => el.scrollWidth > el.clientWidth), 'cut');
  assert.equal(await name.evaluate(el => getComputedStyle(el).textOverflow), 'ellipsis');
  assert.equal(await page.locator('#presetBtn').getAttribute('title'), long.slice(0, 60));
  assert.ok((await page.locator('#presetBtn').textContent()).includes(long.slice(0, 60)), 'the accessible name holds the whole name');
});

test('the focus ring of a preset in "Mis presets" shows whole, inside the list that scrolls', async () => {
  const many = Array.from({ length: 30 }, (_, i) => ({ name: `Preset ${String(i).padStart(2, '0')}`, values: sound({ rise: i / 30 }) }));
  const { page, native } = await plugin({ presets: many });
  await openBrowser(page, native);
  await page.locator('#keepKeyOut').focus();
  for (let i = 0; i < 6; i++) {
    await page.keyboard.press('Tab');
    const ring = await page.evaluate(() => {
      const button = document.activeElement;
      const style = getComputedStyle(button);
      const reach = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
      const r = button.getBoundingClientRect();
      // What clips it: the scrolling list, and the block it is in (which paints only inside itself).
      const clips = [document.getElementById('userPresetList'), button.closest('.user-block')].map(el => el.getBoundingClientRect());
      return {
        name: button.textContent, outline: style.outlineStyle,
        inside: clips.every(c => r.left - reach >= c.left && r.right + reach <= c.right && r.top - reach >= c.top && r.bottom + reach <= c.bottom),
      };
    });
    assert.deepEqual([ring.outline, ring.inside], ['solid', true], ring.name);
  }
});

test('the lock keeps key and output through every preset, factory and user, and is a stored preference', async () => {
  const { page, errors, native } = await plugin();
  await chooseKey(page, 'A');
  await page.locator('[data-knob="out"] .dial').focus();
  await page.keyboard.press('PageDown');                 // -6 → -10.8 dB
  await openBrowser(page, native);
  const lock = page.getByRole('switch', { name: 'Mantener tonalidad y salida' });
  assert.equal(await lock.getAttribute('aria-checked'), 'false', 'off by default');
  await lock.click();
  await native.settle();
  assert.deepEqual([await lock.getAttribute('aria-checked'), (await native.calls('vornSetPref')).at(-1)], ['true', ['keepKeyOut', true]]);
  await page.keyboard.press('Escape');

  await native.clearLog();
  const shown = [];
  for (let i = 0; i < 33; i++) {
    await page.locator('#nextPreset').click();
    await native.settle();
    const name = await text(page, '#presetName');
    shown.push(name);
    assert.deepEqual([await keyValue(page), await knobValue(page, 'out')], ['9', '-10.8 dB'], name);
  }
  assert.deepEqual(shown.slice(-4), ['amanecer', 'Éxtasis', 'Zumbido', 'Subida Clásica'], 'all 33 and round again');
  assert.ok(shown.every(name => name !== 'Personalizado' && !name.endsWith('*')), JSON.stringify(shown));
  assert.deepEqual((await relayMessages(page)).filter(([id]) => id === 'key' || id === 'out'), [], 'key and output are never sent');

  // With the lock on, key and output are no part of the preset: changing them edits nothing.
  await chooseKey(page, 'D');
  await native.settle();
  assert.equal(await text(page, '#presetName'), 'Subida Clásica');

  // Off again: the key and output kept are an edit of the preset, and every preset sets its own.
  await openBrowser(page, native);
  await lock.click();
  assert.equal(await text(page, '#presetName'), 'Subida Clásica *');
  await page.keyboard.press('Escape');
  await page.locator('#nextPreset').click();
  await native.settle();
  assert.deepEqual([await text(page, '#presetName'), await keyValue(page), await knobValue(page, 'out')], ['Despegue', '0', '-6.0 dB']);
  await page.locator('#prevPreset').click();
  await page.locator('#prevPreset').click();
  await native.settle();
  assert.deepEqual([await text(page, '#presetName'), await keyValue(page), await knobValue(page, 'out')], ['Zumbido', '5', '-3.0 dB']);
  assert.deepEqual((await native.calls('vornSetPref')).at(-1), ['keepKeyOut', false]);
  assert.deepEqual(errors, []);

  // Stored as on: the switch comes up on, and the host's key and output do not stop a match.
  const again = await plugin({ prefs: { guideSeen: true, help: true, keepKeyOut: true }, values: { ...MINE[1].values, key: 9, out: -12 } });
  await openBrowser(again.page, again.native);
  assert.equal(await again.page.locator('#keepKeyOut').getAttribute('aria-checked'), 'true');
  assert.deepEqual(await presetLabel(again.page), ['Mis presets', 'amanecer']);
});

test('files the folder skips are named once a visit, with why; a file copied in shows the next time the browser opens', async () => {
  const one = (file, reason) => [{ file, reason }];
  const cases = [
    // [skipped, toast at connection]
    [one('notas.txt', 'foreign'), 'No se pudo abrir «notas.txt»: no es un preset de Vorn Riser.'],
    [one('Mi riser.vrpreset', 'damaged'), 'No se pudo abrir «Mi riser.vrpreset»: está dañado.'],
    [one('Nuevo.vrpreset', 'future'), 'No se pudo abrir «Nuevo.vrpreset»: es de una versión más nueva de Vorn Riser.'],
    [one('raro.vrpreset', 'constructor'), 'No se pudo abrir «raro.vrpreset»: está dañado.'],
    [one('x'.repeat(200) + '.vrpreset', 'damaged'), `No se pudo abrir «${'x'.repeat(59)}…»: está dañado.`],
    [['a', 'b', 'c'].map(f => ({ file: f, reason: 'damaged' })),
      'No se pudieron abrir «a», «b» y «c»: están dañados o no son presets de esta versión de Vorn Riser.'],
    [['a', 'b', 'c', 'd', 'e'].map(f => ({ file: f, reason: 'foreign' })),
      'No se pudieron abrir «a», «b», «c» y 2 más: están dañados o no son presets de esta versión de Vorn Riser.'],
  ];
  for (const [skipped, toast] of cases) {
    const { page } = await plugin({ skipped });
    assert.equal(await text(page, '#toast'), toast);
    await page.close();
  }

  const { page, errors, native } = await plugin({ skipped: one('notas.txt', 'foreign') });
  const quiet = () => page.locator('#toast').evaluate(t => { t.hidden = true; t.textContent = ''; });
  await quiet();
  await openBrowser(page, native);
  assert.equal(await page.locator('#toast').isHidden(), true, 'already named');
  await page.keyboard.press('Escape');
  await page.evaluate(() => {
    window.__native.skipped.push({ file: 'roto.vrpreset', reason: 'damaged' });
    window.__native.presets.push({ name: 'Copiado', values: window.__native.presets[0].values });
  });
  await openBrowser(page, native);
  assert.equal(await text(page, '#toast'), 'No se pudo abrir «roto.vrpreset»: está dañado.');
  assert.deepEqual(await userList(page), ['amanecer', 'Copiado', 'Éxtasis', 'Zumbido']);
  assert.deepEqual(errors, []);
});

test('garbled list answers leave out what is not a preset, or keep the last list; the page goes on working', async () => {
  const { page, errors, native } = await plugin();
  const good = MINE[0].values;
  const huge = 'Enorme '.repeat(20000);
  const missing = { ...good };
  delete missing.rise;
  const cases = [
    // [answer, names listed afterwards, kept the last list (and logged)]
    [null, MINE_SORTED, true],
    ['todos', MINE_SORTED, true],
    [{ skipped: [] }, MINE_SORTED, true],
    [{ presets: { name: 'uno', values: good } }, MINE_SORTED, true],
    [{ presets: [
      null, 7, 'Texto', [], {}, { name: '', values: good }, { name: '   ', values: good }, { name: 5, values: good }, { name: 'Sin valores' },
      { name: 'Falta uno', values: missing }, { name: 'Texto', values: { ...good, rise: '0.5' } }, { name: 'Nulo', values: { ...good, rise: null } },
      { name: 'Casi', values: { ...good, rateOn: 'true' } }, { name: 'Bueno', values: good },
      { name: 'Fuera', values: { ...good, rise: 7, length: 2.6, out: -99 } }, { name: huge, values: good },
    ], skipped: [null, { file: 3 }, { reason: 'damaged' }, 'x'] }, ['Bueno', huge, 'Fuera'], false],
    [{ presets: [], skipped: 'nada' }, [], false],
    // values by position, as the plug-in sends them: a list of another length, or ids that are not
    // names, leave the entry to be read by ID, which it cannot be
    [{ ids: Object.keys(good), presets: [
      { name: 'Posiciones', values: Object.values(good) },
      { name: 'Corta', values: Object.values(good).slice(1) },
    ] }, ['Posiciones'], false],
    [{ ids: Object.keys(good).map((id, i) => (i ? id : 7)), presets: [{ name: 'Ids rotos', values: Object.values(good) }] }, [], false],
  ];
  let logged = 0;
  let listed = MINE_SORTED;
  for (const [answer, names, kept] of cases) {
    await native.reply('vornListPresets', answer);
    await openBrowser(page, native);
    const label = JSON.stringify(answer)?.slice(0, 60);
    if (kept) logged++;
    else listed = names;
    assert.deepEqual(await userList(page), listed, label);
    assert.equal(errors.filter(e => e.startsWith('Vorn Riser: no se pudo leer la lista de presets')).length, logged, label);
    if (listed.includes('Fuera')) {
      assert.equal((await menu(page).boundingBox()).width, 968, 'a huge name is cut, not widening the browser');
      await page.locator('#userPresetList button', { hasText: 'Fuera' }).click();
      assert.deepEqual([await knobValue(page, 'rise'), await knobValue(page, 'out'), await page.locator('.seg[data-param="length"] [aria-pressed="true"]').innerText()],
        ['100%', '-24.0 dB', '8'], 'values outside their ranges are held inside them');
    }
    await page.keyboard.press('Escape');
  }
  assert.equal(errors.length, logged, JSON.stringify(errors));
  assert.equal(await page.locator('#toast').isHidden(), true, 'nothing to report in a garbled skipped list');
});

test('a list that never answers keeps the last one and says so in the console', async () => {
  const { page, errors, close } = await openPageWithClock(server, { viewport: { width: 1000, height: 760 }, beforeLoad: p => installNative(p, { presets: MINE }) });
  try {
    await page.waitForSelector('body[data-bridge="connected"]');
    const native = nativeOf(page);
    await native.settle();
    await native.reply('vornListPresets', 'hold');
    await page.locator('#presetBtn').click();
    await native.settle();
    await page.clock.runFor(10000);
    assert.deepEqual(await userList(page), MINE_SORTED);
    assert.ok(errors.some(e => e.startsWith('Vorn Riser: no se pudo leer la lista de presets') && e.includes('vornListPresets no respondió')), JSON.stringify(errors));
    await native.complete('vornListPresets', { presets: [], skipped: [] });
    await native.settle();
    assert.deepEqual(await userList(page), MINE_SORTED, 'a late answer changes nothing');
  } finally {
    await close();
  }
});

test('the name form from the keyboard: the input takes the focus, typing does nothing else, Escape closes only the form', async () => {
  const { page, errors, native } = await plugin();
  await page.locator('#presetBtn').focus();
  await page.keyboard.press('Enter');
  await page.locator('#savePresetBtn').focus();
  await page.keyboard.press('Enter');
  assert.equal(await focused(page), 'presetNameInput');
  await native.settle();
  await native.clearLog();
  for (const key of ['ArrowUp', 'PageUp', 'ArrowRight', 'Home', 'End', 'Space', 'Tab', 'Shift+Tab']) await page.keyboard.press(key);
  await page.locator('#presetNameInput').focus();
  await page.keyboard.type(' Hola 1 2');
  await native.settle();
  assert.deepEqual([await native.log(), await text(page, '#statusTxt')], [[], 'LISTO'], 'nothing is sent, nothing plays');
  assert.match(await page.locator('#presetNameInput').inputValue(), /^ +Hola 1 2$/);
  await page.keyboard.press('Escape');
  assert.deepEqual([await page.locator('#presetForm').isHidden(), await menu(page).isVisible(), await focused(page)], [true, true, 'savePresetBtn']);
  await page.keyboard.press('Escape');
  assert.deepEqual([await menu(page).isHidden(), await focused(page)], [true, 'presetBtn']);

  // A click outside closes the browser and its form; reopened, the form is gone.
  await openBrowser(page, native);
  await page.locator('#savePresetBtn').click();
  await page.locator('.brand-mark').click();
  await openBrowser(page, native);
  assert.deepEqual([await page.locator('#presetForm').isHidden(), await page.locator('.user-actions').isVisible()], [true, true]);
  assert.deepEqual(errors, []);
});

test('in a browser the presets live in local storage, with the same browser and rules', async () => {
  const { page, errors } = await inBrowser();
  await saveAs(page, null, 'Para el drop');
  assert.deepEqual([await presetLabel(page), await text(page, '#toast')], [['Mis presets', 'Para el drop'], SAVED]);
  let stored = await storedPresets(page);
  assert.deepEqual([stored.version, stored.presets.map(p => p.name), Object.keys(stored.presets[0].values).length], [1, ['Para el drop'], 30]);
  assert.deepEqual(stored.presets[0].values, DEFAULTS);

  await page.locator('[data-knob="reverb"] .dial').focus();
  await page.keyboard.press('ArrowUp');
  await saveAs(page, null, 'para el DROP');
  assert.equal(await text(page, '#presetFormMsg'), 'Ya tienes un preset «Para el drop». ¿Reemplazarlo?');
  await page.keyboard.press('Enter');
  stored = await storedPresets(page);
  assert.deepEqual(stored.presets.map(p => [p.name, Math.round(p.values.reverb * 100)]), [['para el DROP', 39]]);

  await page.locator('#nextPreset').click();                        // round to the first factory preset
  assert.equal(await text(page, '#presetName'), 'Subida Clásica');
  await page.locator('#prevPreset').click();
  assert.equal(await text(page, '#presetName'), 'para el DROP');
  await openBrowser(page);
  await page.locator('#renamePresetBtn').click();
  await page.locator('#presetNameInput').fill('Subidón');
  await page.keyboard.press('Enter');
  await saveAs(page, null, 'Bajón');
  assert.deepEqual((await storedPresets(page)).presets.map(p => p.name).sort(), ['Bajón', 'Subidón']);

  await page.reload();
  await openBrowser(page);
  assert.deepEqual(await userList(page), ['Bajón', 'Subidón']);
  await page.locator('#userPresetList button', { hasText: 'Subidón' }).click();
  assert.equal(await knobValue(page, 'reverb'), '39%');
  await openBrowser(page);
  await page.locator('#deletePresetBtn').click();
  await page.locator('#presetFormOk').click();
  assert.deepEqual([(await storedPresets(page)).presets.map(p => p.name), await presetLabel(page)], [['Bajón'], ['Tu ajuste', 'Personalizado']]);

  // The lock is stored with the other preferences.
  await page.locator('#keepKeyOut').click();
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('vornRiser.prefs'))).keepKeyOut, true);
  await page.reload();
  await openBrowser(page);
  assert.equal(await page.locator('#keepKeyOut').getAttribute('aria-checked'), 'true');
  assert.deepEqual(errors, []);
});

test('damaged browser storage never breaks the page: unreadable entries are named once and kept as they were', async () => {
  const good = { name: 'Bueno', values: DEFAULTS };
  const damaged = 'No se pudieron leer tus presets guardados en este navegador: los datos están dañados.';
  const cases = [
    // [stored text, toast, names listed, entries that could not be read]
    ['no es json', damaged, [], []],
    ['[]', damaged, [], []],
    ['{"version":1}', damaged, [], []],
    ['{"version":2,"presets":[]}', 'Tus presets de este navegador son de una versión más nueva de Vorn Riser y aquí no se pueden abrir.', [], []],
    [JSON.stringify({ version: 1, presets: [good, { name: 'Roto', values: {} }] }), 'No se pudo abrir «Roto»: está dañado.', ['Bueno'],
      [{ name: 'Roto', values: {} }]],
    [JSON.stringify({ version: 1, presets: [{ name: 'Roto', values: {} }, good, 42, { name: 'Otro' }] }),
      'No se pudieron abrir «Roto», «preset n.º 3» y «Otro»: están dañados o no son presets de esta versión de Vorn Riser.', ['Bueno'],
      [{ name: 'Roto', values: {} }, 42, { name: 'Otro' }]],
  ];
  for (const [stored, toast, names, unread] of cases) {
    const { page, errors } = await inBrowser(stored);
    assert.equal(await text(page, '#toast'), toast, stored);
    await openBrowser(page);
    assert.deepEqual(await userList(page), names, stored);
    await saveAs(page, null, 'Nuevo');
    assert.equal(await text(page, '#presetName'), 'Nuevo', stored);
    const written = await storedPresets(page);
    assert.deepEqual(written.presets.map(p => p?.name), [...names, 'Nuevo', ...unread.map(p => p?.name)], stored);
    assert.deepEqual(written.presets.slice(names.length + 1), unread, `${stored}: written back as they were`);
    assert.deepEqual(errors, [], stored);
    await page.close();
  }
});

test('storage that cannot be written: a toast says so and the presets stay for the visit', async () => {
  const { page, errors } = await openPage(browser, server, {
    beforeLoad: p => p.addInitScript(() => {
      localStorage.clear();
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key === 'vornRiser.userPresets') throw new DOMException('lleno', 'QuotaExceededError');
        return setItem.call(this, key, value);
      };
    }),
  });
  await saveAs(page, null, 'Solo hoy');
  assert.equal(await text(page, '#toast'), 'Este navegador no deja guardar datos: tus presets duran hasta que cierres la página.');
  assert.deepEqual([await userList(page), await presetLabel(page)], [['Solo hoy'], ['Mis presets', 'Solo hoy']]);
  await page.locator('#renamePresetBtn').click();
  await page.locator('#presetNameInput').fill('Solo ahora');
  await page.keyboard.press('Enter');
  assert.deepEqual(await userList(page), ['Solo ahora']);
  assert.deepEqual(errors, []);
});

test('a thousand user presets: the browser opens in well under 100 ms, fits the plug-in window and scrolls its list', async t => {
  const many = Array.from({ length: 1000 }, (_, i) => ({ name: `Build ${String(999 - i).padStart(4, '0')} para el drop del tema`, values: sound({ rise: (i % 100) / 100, reverb: (i % 7) / 10 }) }));
  const { page, errors, native } = await plugin({ presets: many, viewport: { width: 1000, height: 675 } });
  const heights = async () => (await native.calls('vornResize')).length;
  const asked = await heights();
  // From the click to the browser laid out, its list and all.
  const ms = await page.evaluate(() => {
    const start = performance.now();
    document.getElementById('presetBtn').click();
    document.getElementById('presetMenu').getBoundingClientRect();
    document.getElementById('userPresetList').scrollHeight;
    return performance.now() - start;
  });
  t.diagnostic(`opened in ${ms.toFixed(1)} ms`);
  assert.ok(ms < 100, `${ms} ms`);
  await native.settle();
  assert.equal(await page.locator('#userPresetList button').count(), 1000);
  assert.equal(await page.locator('#userPresetList button').first().textContent(), 'Build 0000 para el drop del tema');

  const list = await page.locator('#userPresetList').evaluate(l => [l.scrollHeight > l.clientHeight * 10, l.getBoundingClientRect().height]);
  assert.ok(list[0], 'the list scrolls inside its section');
  await page.locator('#savePresetBtn').click();
  await page.locator('#presetNameInput').fill('build 0500 para el drop del tema');
  await page.keyboard.press('Enter');
  const box = await menu(page).boundingBox();
  assert.ok(box.y + box.height <= 675, `with the form and its question the browser ends at ${box.y + box.height}`);
  assert.equal(await heights(), asked, 'opening the browser does not change the window\'s height');

  // Stepping with the browser open moves the mark, down into the list too.
  await page.keyboard.press('Escape');
  await page.locator('#userPresetList button', { hasText: 'Build 0998' }).click();
  await openBrowser(page, native);
  await page.locator('#nextPreset').click();
  assert.deepEqual(await marked(page), ['Build 0999 para el drop del tema']);
  assert.deepEqual(errors, []);
});

test('axe finds nothing serious in the user presets\' part of the browser, with a list, the form and the lock', async () => {
  const { page } = await plugin({ prefs: { guideSeen: true, help: true, keepKeyOut: true } });
  await openBrowser(page);
  await page.locator('#userPresetList button').first().click();
  await openBrowser(page);
  for (const opener of ['#savePresetBtn', '#deletePresetBtn']) {
    await page.locator(opener).click();
    if (opener === '#savePresetBtn') await page.keyboard.press('Enter');           // the question about the existing name
    if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE });
    const { violations } = await page.evaluate(() => window.axe.run(document.getElementById('presetMenu'), { resultTypes: ['violations'] }));
    assert.deepEqual(violations.filter(v => v.impact === 'serious' || v.impact === 'critical').map(v => `${v.id}: ${v.nodes.map(n => n.target.join(' '))}`), [], opener);
    await page.keyboard.press('Escape');
  }
});
