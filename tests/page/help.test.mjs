// Help mode, the learn panel, the seven-step guide and the toasts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, openPageWithClock, text, knobValue } from './helpers.mjs';
import { installNative, nativeOf } from './native.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

// Every test starts as a first run: the profile's local storage is shared between tabs.
const open = (options = {}) => openPage(browser, server, { ...options, beforeLoad: p => p.addInitScript(() => localStorage.clear()) });
const learn = async page => [await text(page, '#learnKey'), await text(page, '#learnText')];
const highlighted = page => page.locator('.hl').evaluateAll(els => els.map(el => el.dataset.help));
// Moving on from one control to another, the learn panel follows once the pointer has rested 300 ms.
const hover = async (page, selector) => {
  await page.locator(selector).first().hover();
  await page.waitForTimeout(350);
};

test('hovering outlines the control under the pointer and explains it; leaving the panel goes back to the intro', async () => {
  const { page } = await open();
  const intro = await learn(page);
  assert.equal(intro[0], 'Cómo usarlo');
  const cases = [
    // [hovered, highlighted help key, title, start of the text]
    ['[data-knob="rateDecay"] .dial', 'rateDecay', 'Largo del golpe', 'Cuánto dura cada golpe.'],
    ['#curve', 'curve', 'Curva', 'La línea muestra'],
    ['.fader[data-help="mixNoise"] .fader-track', 'mixNoise', 'Mezcla de ruido', 'Volumen de la capa Ruido'],
    ['.tab-select[data-layer="noise"]', 'layerNoise', 'Ruido', 'Ruido blanco con un filtro que se va abriendo. Da aire y brillo al build, como el clásico "whoosh".'],
    ['#bpmVal', 'bpm', 'Tempo', 'Toma el BPM de tu DAW.'],
    ['#newTakeBtn', 'take', 'Toma', 'Cada toma es una versión del build'],
    ['#guideBtn', 'help', 'Ayuda', 'Con la ayuda prendida'],
  ];
  for (const [selector, key, title, start] of cases) {
    await hover(page, selector);
    const [shownTitle, shownText] = await learn(page);
    assert.deepEqual([await highlighted(page), shownTitle], [[key], title], selector);
    assert.ok(shownText.startsWith(start), `${selector}: ${shownText}`);
  }
  // The learn panel has no help key: the last text and highlight stay.
  await hover(page, '#learnText');
  assert.deepEqual([await highlighted(page), (await learn(page))[0]], [['help'], 'Ayuda']);
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const outline = await page.locator('#guideBtn').evaluate(el => getComputedStyle(el).boxShadow);
  assert.match(outline, /^rgb\(232, 121, 249\) 0px 0px 0px 1px/);

  await page.mouse.move(5, 5);                       // out of the panel, onto the page's margin
  assert.deepEqual(await highlighted(page), []);
  assert.deepEqual(await learn(page), intro);
});

test('every help key on the page has its text; start, end and curve of each layer share the hit layer\'s', async () => {
  const { page } = await open();
  const missing = [];
  const titles = {};
  for (const tab of ['Golpes', 'Tono', 'Ruido']) {
    await page.locator('.tab-select', { hasText: tab }).click();
    const found = await page.locator('#plugin').evaluate(plugin => {
      const out = [];
      for (const el of plugin.querySelectorAll('[data-help]')) {
        plugin.dispatchEvent(new PointerEvent('pointerleave'));    // back to the intro, nothing outlined
        el.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
        out.push([el.dataset.help, document.getElementById('learnKey').textContent, document.getElementById('learnText').textContent]);
      }
      return out;
    });
    for (const [key, title, body] of found) {
      if (title === 'Cómo usarlo') missing.push(key);
      titles[key] = [title, body];
    }
  }
  assert.deepEqual(missing, []);
  for (const part of ['Start', 'End', 'Curve']) {
    assert.deepEqual(titles['pitch' + part], titles['rate' + part], part);
    assert.deepEqual(titles['noise' + part], titles['rate' + part], part);
  }
  assert.deepEqual(titles.rateStart[0], 'Inicio');
  assert.deepEqual(titles.drag, ['Arrastrar', 'Arrastra este recuadro a una pista de audio de tu DAW y suelta: el riser queda como clip.']);
});

test('help off hides the learn panel and the highlight; a knob pressed meanwhile is explained when help comes back', async () => {
  const { page } = await open();
  const button = page.locator('#guideBtn');
  await button.click();
  await page.locator('#guideClose').click();
  assert.deepEqual([await button.innerText(), await button.getAttribute('aria-label'), await button.getAttribute('aria-pressed')],
    ['?', 'Apagar ayuda', 'true']);
  await hover(page, '[data-knob="rise"] .dial');
  assert.deepEqual(await highlighted(page), ['rise']);

  await button.click();
  assert.deepEqual([await button.getAttribute('aria-label'), await button.getAttribute('aria-pressed')], ['Prender ayuda', 'false']);
  assert.equal(await page.locator('#learn').isHidden(), true);
  assert.equal(await page.locator('#plugin').evaluate(el => el.classList.contains('help-on')), false);
  assert.deepEqual(await highlighted(page), []);
  await hover(page, '[data-knob="reverb"] .dial');
  assert.deepEqual(await highlighted(page), [], 'no highlight while help is off');

  await page.locator('[data-knob="out"] .dial').click();    // a press still sets the learn key
  await page.mouse.move(5, 5);
  await button.focus();
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#learn').isVisible(), true);
  assert.equal((await learn(page))[0], 'Salida');
});

test('the guide: first click of the pill, seven steps with their spotlight, placement, counter, dots and buttons', async () => {
  const { page } = await open({ viewport: { width: 1000, height: 1000 } });    // a window the whole panel fits in
  const steps = [
    // [title, spotlit ids, dialog at the bottom (otherwise in its own place under the tabs)]
    ['Ponlo en una pista MIDI', ['preset'], false],
    ['Dibuja una nota antes del drop', ['transport'], false],
    ['Elige un preset', ['preset'], false],
    ['Ajusta cada capa', ['layerTabs', 'layerBox'], false],
    ['Dale forma con la curva', ['curveBox'], true],
    ['Mezcla y final', ['mixBox', 'tailGroup'], false],
    ['Escucha y exporta', ['transport'], false],
  ];
  await page.locator('#guideBtn').click();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'guideNext');
  assert.equal(await page.locator('#plugin').evaluate(el => el.classList.contains('guiding')), true);
  const panel = await page.locator('#plugin').boundingBox();
  const tabs = await page.locator('#layerTabs').boundingBox();
  const nextButtons = [];
  for (const [i, [title, spots, bottom]] of steps.entries()) {
    if (i > 0) await page.locator('#guideNext').click();
    assert.equal(await text(page, '#guideCount'), `PASO ${i + 1} DE 7`);
    assert.equal(await text(page, '#guideTitle'), title);
    assert.deepEqual(await page.locator('.spot').evaluateAll(els => els.map(el => el.id)), spots, title);
    assert.equal(await page.locator('#guideDots span.lit').count(), i + 1);
    assert.equal(await page.locator('#guideDots span').count(), 7);
    assert.equal(await page.locator('#guidePrev').isDisabled(), i === 0);
    assert.equal(await text(page, '#guideNext'), i === 6 ? 'Listo' : 'Siguiente');
    const box = await page.locator('#guide').boundingBox();
    const gap = bottom ? panel.y + panel.height - (box.y + box.height) : box.y - (tabs.y + tabs.height);
    assert.ok(Math.abs(gap - (bottom ? 16 : 10)) < 1.5, `${title}: ${gap}px`);
    assert.ok(Math.abs(box.x + box.width / 2 - (panel.x + panel.width / 2)) < 1.5 && Math.abs(box.width - 470) < 1);
    if (!bottom) {
      const next = await page.locator('#guideNext').boundingBox();
      nextButtons.push(`${next.x + next.width},${next.y}`);        // right-aligned: "Listo" is narrower
    }
  }
  assert.equal(new Set(nextButtons).size, 1, `"Siguiente" stays put in the dialog's own place: ${nextButtons.join(' ')}`);
  await page.locator('#guidePrev').click();
  assert.equal(await text(page, '#guideCount'), 'PASO 6 DE 7');
  await page.locator('#guideNext').click();
  await page.locator('#guideNext').click();                 // "Listo"
  assert.equal(await page.locator('#guide').isHidden(), true);
  assert.equal(await page.locator('.spot').count(), 0);
  assert.equal(await page.locator('#plugin').evaluate(el => el.classList.contains('guiding')), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'guideBtn');

  await page.locator('#learnGuide').click();                 // reopening starts again at step 1
  assert.equal(await text(page, '#guideCount'), 'PASO 1 DE 7');
  await page.locator('#guideClose').click();
  assert.equal(await page.locator('#guide').isHidden(), true);
});

test('the guide on a narrow panel is the panel width less 32 px', async () => {
  const { page } = await open({ viewport: { width: 420, height: 900 } });
  await page.locator('#learnGuide').click();
  const inner = await page.locator('#plugin').evaluate(el => el.clientWidth);
  const box = await page.locator('#guide').boundingBox();
  assert.ok(Math.abs(box.width - (inner - 32)) < 1, `${box.width} vs ${inner}`);
});

test('while the guide is open hovering changes nothing, the controls still work, and Escape closes it with the preset browser', async () => {
  const { page } = await open();
  await page.locator('#learnGuide').click();
  assert.equal(await page.locator('#guideBtn').innerText(), 'Cómo usar', 'opened from the learn panel, the pill stays');
  assert.equal(await page.evaluate(() => localStorage.getItem('vornRiser.prefs')), null, 'and nothing is stored');
  const before = await learn(page);
  await hover(page, '[data-knob="rise"] .dial');
  assert.deepEqual([await highlighted(page), await learn(page)], [[], before]);

  // Under the dark layer: a click on a length button goes through.
  const target = await page.locator('.seg[data-param="length"] button', { hasText: '16' }).boundingBox();
  await page.mouse.click(target.x + target.width / 2, target.y + target.height / 2);
  assert.equal(await page.locator('.seg[data-param="length"] [aria-pressed="true"]').innerText(), '16');
  await page.locator('[data-knob="rise"] .dial').focus();
  await page.keyboard.press('ArrowUp');
  assert.equal(await knobValue(page, 'rise'), '64%');

  await page.locator('#presetBtn').click();
  assert.equal(await page.locator('#presetMenu').isVisible(), true);
  assert.equal(await page.locator('#guide').isVisible(), true);
  await page.keyboard.press('Escape');
  assert.deepEqual([await page.locator('#presetMenu').isHidden(), await page.locator('#guide').isHidden()], [true, true]);
  assert.equal(await page.locator('.spot').count(), 0);
});

test('a toast shows for 5 s; a newer one replaces it at once and gets its own 5 s', async () => {
  const { page, close } = await openPageWithClock(server);
  const toast = page.locator('#toast');
  await page.locator('#exportBtn').click();
  assert.equal(await toast.innerText(), 'Exportar funciona en el plugin, dentro de tu DAW: graba el WAV al tempo de tu proyecto.');
  await page.clock.runFor(3000);
  await page.locator('#previewBtn').click();
  await page.locator('#previewBtn').click();
  assert.equal(await toast.innerText(), 'En el navegador solo ves el avance: el sonido sale del plugin, dentro de tu DAW.');
  await page.clock.runFor(4900);
  assert.equal(await toast.isVisible(), true);
  await page.clock.runFor(100);
  assert.equal(await toast.isHidden(), true);
  await close();
});

test('crossing controls on the way to the learn panel keeps the text of the one left; resting 300 ms on another switches', async () => {
  const { page, close } = await openPageWithClock(server, { beforeLoad: p => p.addInitScript(() => localStorage.clear()) });
  try {
    const shown = async () => [await highlighted(page), (await learn(page))[0]];
    const point = selector => page.locator(selector).first().hover();
    await point('[data-knob="rateDecay"] .dial');
    assert.deepEqual(await shown(), [['rateDecay'], 'Largo del golpe'], 'the first control hovered is explained at once');
    for (const selector of ['[data-knob="rateTone"] .dial', '#transport [data-help="key"]', '#previewBtn', '#learnText']) {
      await point(selector);
      await page.clock.runFor(100);
    }
    await page.clock.runFor(1000);
    assert.deepEqual(await shown(), [['rateDecay'], 'Largo del golpe'], 'on the learn panel');

    await point('[data-knob="rateTone"] .dial');
    await page.clock.runFor(299);
    assert.deepEqual(await shown(), [['rateDecay'], 'Largo del golpe']);
    await page.clock.runFor(1);
    assert.deepEqual(await shown(), [['rateTone'], 'Brillo']);

    await page.mouse.move(5, 5);                               // leaving the panel: back to the intro at once
    assert.deepEqual(await shown(), [[], 'Cómo usarlo']);
    await point('#curve');
    assert.deepEqual(await shown(), [['curve'], 'Curva']);
  } finally {
    await close();
  }
});

test('a toast covers no control: not "Ver guía paso a paso", nor the chip, its link or the transport, with help on or off', async () => {
  for (const help of [true, false]) {
    const { page } = await openPage(browser, server, {
      file: 'harness.html', viewport: { width: 1000, height: help ? 762 : 675 },
      beforeLoad: p => installNative(p, { prefs: { guideSeen: true, help, keepKeyOut: false } }),
    });
    await page.waitForSelector('body[data-bridge="connected"]');
    const native = nativeOf(page);
    await native.settle();
    const name = 'Vorn Riser - Acorde que Acelera - 128 BPM - 16 compases2.wav';
    await native.reply('vornExport', { ok: true, error: '', path: '/m/Vorn Riser/' + name, name });
    await page.locator('#exportBtn').click();
    await native.settle();
    const covered = await page.evaluate(withLongest => {
      const { say, TEXTS, showToast } = window.__vorn;
      const p = TEXTS.presets;
      const toasts = [...Object.values(TEXTS.toasts), p.saved, p.notStored, p.storageDamaged, p.storageFuture, p.saveFailed,
        p.renameFailed, p.deleteFailed].map(t => say(t))
        .concat(say(p.renamed, 'Mi preset de siempre'), say(p.skippedOne, 'roto.vrpreset', p.skipReasons.future));
      // Three skipped files with names of 60 characters: the longest toast there is, four lines.
      const named = ['a', 'b', 'c'].map(letter => `«${letter.repeat(60)}»`);
      if (withLongest) toasts.push(say(p.skippedMany, say(p.skippedNames, named, 12)));
      const controls = [...document.querySelectorAll('button, input, [tabindex="0"], #dragChip, #curve')]
        .filter(el => el.getClientRects().length);
      const found = [];
      for (const text of toasts) {
        showToast(text);
        const t = document.getElementById('toast').getBoundingClientRect();
        for (const c of controls) {
          const r = c.getBoundingClientRect();
          if (!(r.bottom <= t.top || t.bottom <= r.top || r.right <= t.left || t.right <= r.left)) found.push(`${text.slice(0, 40)}… over ${c.id || c.textContent.trim()}`);
        }
      }
      return found;
    }, help);
    assert.deepEqual(covered, [], `help ${help ? 'on' : 'off'}`);
    await page.close();
  }
});

test('the learn panel follows the keyboard as it follows the pointer: a control reached with Tab is explained at once', async () => {
  const { page } = await open();
  await page.locator('[data-knob="reverb"] .dial').focus();        // a start, then the keyboard from there
  const cases = [
    // [key, help key outlined, title]
    ['Tab', 'rateSource', 'Sonido de golpes'],
    ['Shift+Tab', 'reverb', 'Reverb'],
    ['Shift+Tab', 'rise', 'Subida'],
  ];
  for (const [key, help, title] of cases) {
    await page.keyboard.press(key);
    assert.deepEqual([await highlighted(page), (await learn(page))[0]], [[help], title], key);
  }
  // A control reached from the keyboard while help is off is explained once help is back.
  await page.locator('#guideBtn').click();
  await page.locator('#guideClose').click();
  await page.locator('#guideBtn').click();                          // help off
  await page.mouse.move(5, 5);                                      // the pointer off the panel
  await page.locator('[data-knob="rise"] .dial').focus();
  await page.keyboard.press('Shift+Tab');                           // "Mezcla Ruido"
  assert.deepEqual(await highlighted(page), []);
  await page.locator('#guideBtn').evaluate(b => b.click());         // help on, the focus left where it is
  assert.equal((await learn(page))[0], 'Mezcla de ruido');
});

test('with help off a "Guía" button reopens the guide without switching help on, and takes the focus back', async () => {
  const { page } = await open();
  const again = page.locator('#guideAgain');
  assert.equal(await again.isHidden(), true, 'the pill opens the guide the first time');
  await page.locator('#guideBtn').click();
  await page.locator('#guideClose').click();
  assert.equal(await again.isHidden(), true, 'with help on the learn panel has its own button');
  await page.locator('#guideBtn').click();                          // help off
  assert.deepEqual([await again.isVisible(), await again.innerText()], [true, 'Guía']);
  await again.click();
  assert.deepEqual([await page.locator('#guide').isVisible(), await text(page, '#guideCount')], [true, 'PASO 1 DE 7']);
  await page.keyboard.press('Escape');
  assert.deepEqual([await page.evaluate(() => document.activeElement.id), await page.locator('#learn').isHidden()], ['guideAgain', true]);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('vornRiser.prefs'))), { guideSeen: true, help: false });
});
