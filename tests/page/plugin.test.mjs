// Plug-in mode without the plug-in: JUCE's real frontend library talks to a fake native side that
// records what the page sends and pushes host values and status events (see native.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, openPageWithClock, nextFrame, text, knobValue, presetLabel, dialCentre, dragKnob, chooseKey, PANEL_HEIGHT } from './helpers.mjs';
import { installNative, nativeOf, relayMessages, DEFAULTS } from './native.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

// Opens the page with the fake native side and waits until it is connected.
async function plugin({ values, prefs, viewport = { width: 1000, height: 760 } } = {}) {
  const warnings = [];
  const { page, errors } = await openPage(browser, server, {
    viewport,
    beforeLoad: async p => {
      p.on('console', m => { if (m.type() === 'warning') warnings.push(m.text()); });
      await installNative(p, { values, prefs });
    },
  });
  await page.waitForSelector('body[data-bridge="connected"]');
  await page.evaluate(() => document.fonts.ready);      // the first height request waits for the fonts
  const native = nativeOf(page);
  await native.settle();
  return { page, errors, warnings, native };
}

// The same with the page's clock standing still until the test moves it (see openPageWithClock).
// beforeLoad runs on the new tab after the fake native side is installed; waitFor: the bridge mark
// to wait for, or null.
async function pluginWithClock({ beforeLoad, waitFor = 'connected' } = {}) {
  const opened = await openPageWithClock(server, {
    viewport: { width: 1000, height: 760 },
    beforeLoad: async p => {
      await installNative(p);
      if (beforeLoad) await beforeLoad(p);
    },
  });
  if (waitFor) await opened.page.waitForSelector(`body[data-bridge="${waitFor}"]`);
  const native = nativeOf(opened.page);
  await native.settle();
  return { ...opened, native };
}

const sentValues = async page => (await relayMessages(page)).filter(([, type]) => type === 'valueChanged');

test('connects: every relay and native function is known to the native side, and the host\'s values show', async () => {
  const { page, errors, warnings, native } = await plugin({ values: { rise: 0.2, out: -3, rateSource: 3, noiseOn: false } });
  assert.deepEqual([errors, warnings], [[], []]);
  assert.equal(await page.evaluate(() => document.body.classList.contains('in-plugin')), true);
  assert.deepEqual(await native.calls('vornGetPrefs'), [[]]);
  assert.deepEqual([await knobValue(page, 'rise'), await knobValue(page, 'out')], ['20%', '-3.0 dB']);
  assert.equal(await page.locator('.seg[data-param="rateSource"] [aria-pressed="true"]').innerText(), 'Kick');
  assert.equal(await page.getByRole('button', { name: 'Prender o apagar Ruido' }).getAttribute('aria-pressed'), 'false');
  assert.deepEqual(await presetLabel(page), ['Tu ajuste', 'Personalizado']);
  assert.deepEqual(await sentValues(page), [], 'taking the host\'s values sends nothing back');
});

test('the start-up data the plug-in hands over with the page is drawn before any answer, and where it runs is not asked again', async () => {
  // JUCE's library is held back, so nothing the page asks can be answered yet.
  let release;
  const library = new Promise(resolve => { release = resolve; });
  const { page, errors } = await openPage(browser, server, {
    viewport: { width: 1000, height: 760 },
    beforeLoad: async p => {
      await installNative(p, {
        host: { format: 'VST3' }, prefs: { guideSeen: true, help: false, keepKeyOut: false }, take: 7,
        values: { length: 5, out: -3, noiseOn: false }, start: { status: { progress: 0, building: false, peak: 0, bpm: 140 } },
      });
      await p.route('**/juce/index.js', async route => { await library; await route.continue(); });
    },
  });
  await page.waitForFunction(() => document.documentElement.classList.contains('fonts-ready'));
  const shown = async () => [
    await text(page, '#bpmVal'), await text(page, '#footerName'), await page.locator('#learn').isVisible(), await text(page, '#takeVal'),
    await page.locator('.seg[data-param="length"] [aria-pressed="true"]').innerText(), await knobValue(page, 'out'),
    await page.getByRole('button', { name: 'Prender o apagar Ruido' }).getAttribute('aria-pressed'),
  ];
  const expected = ['140', 'Vorn Riser 0.1.0 · Instrumento VST3', false, 'Toma 7', '32', '-3.0 dB', 'false'];
  assert.deepEqual(await shown(), expected);
  release();
  await page.waitForSelector('body[data-bridge="connected"]');
  const native = nativeOf(page);
  await native.settle();
  assert.deepEqual(await shown(), expected, 'the answers and relays bring the same');
  assert.deepEqual(await native.calls('vornGetHost'), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a host state equal to a preset is shown as that preset', async () => {
  const estadio = { length: 4, rateStart: 2, rateEnd: 5, rateDecay: 0.5, reverb: 0.8, rise: 0.7, pitchWave: 1, pitchStart: -12, pitchEnd: 12 };
  const { page } = await plugin({ values: estadio });
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Estadio']);
});

test('host values: clamped to the page\'s ranges, whole numbers only for choices, and the preset label follows', async () => {
  const { page, native } = await plugin();
  const cases = [
    // [ID, host value, knob's value, knob's text]
    ['rateStart', 2.6, '2.6', '1/8'], ['out', 9, '6', '+6.0 dB'], ['out', -30, '-24', '-24.0 dB'], ['rise', 0.123, '0.123', '12%'],
  ];
  for (const [id, value, now, shown] of cases) {
    await native.host(id, value);
    const dial = page.locator(`[data-knob="${id}"] .dial`);
    assert.deepEqual([await dial.getAttribute('aria-valuenow'), await knobValue(page, id)], [now, shown], `${id} ${value}`);
  }
  await native.host('rateSource', 2.6);
  assert.equal(await page.locator('.seg[data-param="rateSource"] [aria-pressed="true"]').innerText(), 'Kick');
  assert.deepEqual(await presetLabel(page), ['Tu ajuste', 'Personalizado']);

  // The values of "Túnel de Luz", slightly off as a host's floats are, and the choices off by
  // up to 0.4: recognised by name only because choices are rounded to whole numbers.
  const tunel = { ...DEFAULTS, length: 4, rateSource: 2, rateStart: 3, rateEnd: 6, rateDecay: 0.15, pitchWave: 1, pitchFilter: 0.8,
    noiseType: 1, noiseRes: 0.7, reverb: 0.55 };
  const off = { length: 3.6, rateSource: 2.4, noiseType: 0.6 };
  for (const [id, value] of Object.entries(tunel)) {
    await native.host(id, off[id] ?? (typeof value === 'number' && !Number.isInteger(value) ? value + 0.004 : value));
  }
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Túnel de Luz']);
  await native.host('noiseOn', false);
  assert.deepEqual(await presetLabel(page), ['Tu ajuste', 'Personalizado']);
  await native.host('noiseOn', true);
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Túnel de Luz']);
  assert.deepEqual(await sentValues(page), [], 'host values are never sent back');
});

test('values go out normalised over the page\'s ranges; pointer drags and wheel notches are wrapped in a gesture', async () => {
  const { page, native } = await plugin();
  const cases = [
    // [what, action, expected relay messages]
    ['knob drag', () => dragKnob(page, 'rise', 36), [['rise', 'sliderDragStarted'], ['rise', 'valueChanged', 0.7], ['rise', 'valueChanged', 0.8], ['rise', 'sliderDragEnded']]],
    ['knob keys', async () => { await page.locator('[data-knob="out"] .dial').focus(); await page.keyboard.press('ArrowUp'); }, [['out', 'valueChanged', -4.8]]],
    ['wheel', async () => { const [x, y] = await dialCentre(page, 'rateEnd'); await page.mouse.move(x, y); await page.mouse.wheel(0, 100); },
      [['rateEnd', 'sliderDragStarted'], ['rateEnd', 'valueChanged', 5], ['rateEnd', 'sliderDragEnded']]],
    ['double click', () => page.locator('[data-knob="out"] .dial').dblclick(), null],
    ['segment', () => page.locator('.seg[data-param="rateSource"] button', { hasText: 'Clap' }).click(), [['rateSource', 'valueChanged', 1]]],
    ['key selector', () => chooseKey(page, 'A'), [['key', 'valueChanged', 9]]],
    ['toggle', () => page.getByRole('button', { name: 'Prender o apagar Tono' }).click(), [['pitchOn', 'valueChanged', false]]],
  ];
  for (const [what, act, expected] of cases) {
    await native.clearLog();
    await act();
    await native.settle();
    const messages = (await relayMessages(page)).map(([id, type, value]) => (value === undefined ? [id, type] : [id, type, typeof value === 'number' ? Math.round(value * 1e6) / 1e6 : value]));
    if (what === 'double click') {
      // Each press is the start of a (motionless) drag; the value itself comes after, outside them.
      assert.deepEqual(messages, [['out', 'sliderDragStarted'], ['out', 'sliderDragEnded'], ['out', 'sliderDragStarted'],
        ['out', 'sliderDragEnded'], ['out', 'valueChanged', -6]], what);
    } else {
      assert.deepEqual(messages, expected, what);
    }
  }

  // A fader drag and a curve handle drag are gestures too.
  await native.clearLog();
  const box = await page.locator('.fader[data-help="mixPitch"] .fader-track').boundingBox();
  await page.mouse.move(box.x + 15, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + 15, box.y + 8);
  await page.mouse.up();
  await native.settle();
  const fader = await relayMessages(page);
  assert.deepEqual(fader.map(([id, type]) => `${id} ${type}`).filter((m, i, all) => all.indexOf(m) === i),
    ['mixPitch sliderDragStarted', 'mixPitch valueChanged', 'mixPitch sliderDragEnded']);
  assert.equal(fader.at(-2)[2], 1);
});

test('a preset load sends only the values that differ, without a gesture', async () => {
  const { page, native } = await plugin();
  await page.locator('#nextPreset').click();      // "Despegue"
  await native.settle();
  const messages = await relayMessages(page);
  assert.deepEqual(messages.map(([id]) => id).sort(),
    ['length', 'noiseEnd', 'pitchCurve', 'pitchEnd', 'pitchStart', 'rateCurve', 'rateStart', 'rise'].sort());
  assert.ok(messages.every(([, type]) => type === 'valueChanged'));
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Despegue'], 'the echoed values keep the preset');
});

test('status events: thresholds, bar counts never above N of N, and the tempo chip', async () => {
  const { page, native } = await plugin();
  const shown = async () => [await text(page, '#statusTxt'), await text(page, '#statusBars'), await text(page, '#bpmVal'), await text(page, '#previewBtn')];
  const cases = [
    // [event, status, bars, tempo]
    [{ building: true, progress: 0, peak: 0.2, bpm: 124 }, 'CONSTRUYENDO…', '1 / 8 compases', '124'],
    [{ building: true, progress: 0.4996, bpm: 127.96 }, 'CONSTRUYENDO…', '4 / 8 compases', '128'],
    [{ building: true, progress: 0.5004, bpm: 127.965 }, 'CONSTRUYENDO…', '4 / 8 compases', '128'],   // within both thresholds
    [{ building: true, progress: 0.5011, bpm: 0 }, 'CONSTRUYENDO…', '5 / 8 compases', '128'],
    [{ building: true, progress: 0.75 }, 'CONSTRUYENDO…', '7 / 8 compases', '128'],
    [{ building: true, progress: 1, bpm: 99.95 }, 'CONSTRUYENDO…', '8 / 8 compases', '100'],
    [{ building: false, progress: 1, bpm: 124 }, 'LISTO', '', '124'],
  ];
  for (const [event, status, bars, bpm] of cases) {
    await native.status(event);
    await nextFrame(page);
    assert.deepEqual((await shown()).slice(0, 3), [status, bars, bpm], JSON.stringify(event));
  }
  assert.equal(await text(page, '#previewBtn'), '▶ Escuchar');

  await native.host('length', 0);
  await native.status({ building: true, progress: 1, bpm: 124 });
  await nextFrame(page);
  assert.deepEqual(await shown(), ['CONSTRUYENDO…', '1 / 1 compases', '124', '■ Parar']);
  const fill = await page.locator('#progressBar').evaluate(el => el.getBoundingClientRect().width / parseFloat(getComputedStyle(el).width));
  assert.ok(Math.abs(fill - 1) < 1e-3, `the bar full, not ${fill}`);
});

test('preview calls the native side with play or stop, and simulates nothing', async () => {
  const { page, native } = await plugin();
  await page.locator('#previewBtn').click();
  await native.settle();
  assert.equal(await text(page, '#statusTxt'), 'LISTO', 'the status event shows the effect, not the click');
  await native.status({ building: true, progress: 0.1, bpm: 124 });
  await page.locator('#previewBtn').click();
  await native.settle();
  assert.deepEqual(await native.calls('vornPreview'), [[true], [false]]);
  assert.equal(await page.locator('#toast').isHidden(), true);
});

test('export: success shows the chip; a failure keeps the previous chip; drag and reveal use the exported path', async () => {
  const { page, errors, native } = await plugin();
  const first = { ok: true, path: '/música/Vorn Riser/Subida Clásica.wav', name: 'Subida Clásica.wav', error: '' };
  const second = { ok: true, path: '/música/Vorn Riser/Personalizado.wav', name: 'Personalizado.wav', error: '' };
  await native.reply('vornExport', 'hold', { ok: false, path: '', name: '', error: 'Disco lleno' }, null, 'hold');

  await page.locator('#exportBtn').click();
  assert.deepEqual([await text(page, '#exportBtn'), await page.locator('#exportBtn').isDisabled()], ['Exportando…', true]);
  await native.complete('vornExport', first);
  await native.settle();
  assert.deepEqual([await text(page, '#exportBtn'), await page.locator('#exportBtn').isEnabled()], ['Exportar WAV', true]);
  assert.equal(await text(page, '#toast'), 'Listo. Arrastra el recuadro rosado a una pista de audio.');
  assert.equal(await text(page, '#dragName'), 'Subida Clásica.wav');
  assert.deepEqual([await page.locator('#dragChip').isVisible(), await page.locator('#revealBtn').isVisible()], [true, true]);

  for (const [, label] of [['failed', 'ok false'], ['null', 'no result']]) {
    await page.locator('#exportBtn').click();
    await native.settle();
    assert.equal(await text(page, '#toast'), 'No se pudo exportar el WAV. Revisa que haya espacio en el disco y vuelve a intentarlo.', label);
    assert.equal(await text(page, '#dragName'), 'Subida Clásica.wav', label);
    assert.equal(await page.locator('#dragChip').isVisible(), true, label);
    assert.equal(await text(page, '#exportBtn'), 'Exportar WAV');
  }
  assert.equal(errors.filter(e => e.startsWith('Vorn Riser: no se pudo exportar')).length, 2);
  assert.ok(errors.some(e => e.includes('Disco lleno')));

  await page.locator('#dragChip').dispatchEvent('mousedown', { button: 0 });
  await page.locator('#revealBtn').click();
  await native.settle();
  assert.deepEqual(await native.calls('vornDrag'), [[first.path]]);
  assert.deepEqual(await native.calls('vornReveal'), [[first.path]]);

  // A host change away from every preset: the next export is named "Personalizado" and replaces the first.
  await native.host('rise', 0.123);
  await page.locator('#exportBtn').click();
  await native.complete('vornExport', second);
  await native.settle();
  assert.deepEqual((await native.calls('vornExport')).map(p => p[0]), ['Subida Clásica', 'Subida Clásica', 'Subida Clásica', 'Personalizado']);
  assert.equal(await text(page, '#dragName'), 'Personalizado.wav');
  await page.locator('#dragChip').dispatchEvent('mousedown', { button: 0 });
  await native.settle();
  assert.deepEqual((await native.calls('vornDrag')).at(-1), [second.path]);
});

test('height requests: the whole panel at once, never the same height twice in a row, smaller without help', async () => {
  const { page, native } = await plugin();
  const panelHeight = () => page.locator('#plugin').evaluate(el => Math.ceil(el.getBoundingClientRect().height));
  const heights = async () => (await native.calls('vornResize')).map(p => p[0]);
  const withHelp = await panelHeight();
  assert.deepEqual(await heights(), [withHelp]);

  await page.locator('#guideBtn').click();      // first click: guide, help stays on
  await page.keyboard.press('Escape');
  const roundButton = await panelHeight();
  await page.locator('#guideBtn').click();      // help off
  await native.settle();
  const withoutHelp = await panelHeight();
  assert.ok(withoutHelp < roundButton);
  await page.locator('#guideBtn').click();      // help on
  await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
  await native.settle();
  const asked = await heights();
  const expected = [withHelp, roundButton, withoutHelp, roundButton].filter((h, i, all) => i === 0 || h !== all[i - 1]);
  assert.deepEqual(asked, expected);
  assert.deepEqual([withHelp, withoutHelp], [PANEL_HEIGHT.help, PANEL_HEIGHT.noHelp]);

  // At the asked height nothing of the panel is cut off.
  await page.setViewportSize({ width: 1000, height: asked.at(-1) });
  const bottoms = await page.evaluate(() => ['learn', 'transport'].map(id => document.getElementById(id).getBoundingClientRect().bottom)
    .concat(document.querySelector('.footer').getBoundingClientRect().bottom));
  assert.ok(bottoms.every(b => b <= asked.at(-1)), JSON.stringify(bottoms));
  await native.settle();
  assert.deepEqual(await heights(), asked, 'a window resize to the same height asks nothing new');

  // Help texts of one to three lines: moving between controls never resizes the window.
  for (const selector of ['[data-knob="out"] .dial', '#guideBtn', '#curve', '#previewBtn', '#newTakeBtn', '.chip']) {
    await page.locator(selector).first().hover();
    await page.waitForTimeout(350);               // the learn panel follows after 300 ms of rest
  }
  await native.settle();
  assert.deepEqual(await heights(), asked);
});

test('preferences come from "vornGetPrefs" and go to "vornSetPref", not to local storage', async () => {
  const { page, native } = await plugin({ prefs: { guideSeen: true, help: false } });
  const button = page.locator('#guideBtn');
  assert.deepEqual([await button.innerText(), await button.getAttribute('aria-label')], ['?', 'Prender ayuda']);
  assert.equal(await page.locator('#learn').isHidden(), true);
  await button.click();
  await button.click();
  await native.settle();
  assert.deepEqual(await native.calls('vornSetPref'), [['help', true], ['help', false]]);

  const fresh = await plugin();
  await fresh.page.locator('#guideBtn').click();
  await fresh.native.settle();
  assert.deepEqual(await fresh.native.calls('vornSetPref'), [['guideSeen', true], ['help', true]]);
  assert.equal(await fresh.page.locator('#guide').isVisible(), true);
  assert.equal(await fresh.page.evaluate(() => localStorage.getItem('vornRiser.prefs')), null);
});

test('when JUCE\'s library cannot be loaded: console message, toast, plug-in layout, and export only explains itself', async () => {
  const { page, errors } = await openPage(browser, server, {
    viewport: { width: 1000, height: 760 },
    beforeLoad: async p => {
      await installNative(p);
      await p.route('**/juce/index.js', route => route.fulfill({ status: 404, body: '' }));
    },
  });
  await page.waitForSelector('body[data-bridge="failed"]');
  assert.ok(errors.some(e => e.startsWith('Vorn Riser: no se pudo conectar con el plugin')), JSON.stringify(errors));
  assert.equal(await text(page, '#toast'), 'No se pudo conectar con el plugin. Ciérralo y vuelve a abrirlo.');
  assert.equal(await page.evaluate(() => document.body.classList.contains('in-plugin')), true);
  await page.locator('#exportBtn').click();
  assert.equal(await text(page, '#toast'), 'Exportar funciona en el plugin, dentro de tu DAW: graba el WAV al tempo de tu proyecto.');
});

test('a native call that never answers ends after its bound: the connection after 10 s, the export after 300 s; a late answer changes nothing', async () => {
  // The connection: JUCE's library is held back until the clock stands still, so the page asks for
  // the preferences at a known moment; they never come.
  let release;
  const library = new Promise(resolve => { release = resolve; });
  const connecting = await pluginWithClock({
    beforeLoad: async p => {
      await p.addInitScript(() => window.__native.reply('vornGetPrefs', 'hold'));
      await p.route('**/juce/index.js', async route => { await library; await route.continue(); });
    },
    waitFor: null,
  });
  try {
    const { page, errors, native } = connecting;
    release();
    await page.waitForFunction(() => window.__native.calls('vornGetPrefs').length === 1);
    const shown = async () => [await page.evaluate(() => document.body.dataset.bridge ?? ''), await page.locator('#toast').isVisible() && await text(page, '#toast')];
    await page.clock.runFor(9999);
    assert.deepEqual(await shown(), ['', false]);
    await page.clock.runFor(1);
    const failed = ['failed', 'No se pudo conectar con el plugin. Ciérralo y vuelve a abrirlo.'];
    assert.deepEqual(await shown(), failed);
    assert.ok(errors.some(e => e.startsWith('Vorn Riser: no se pudo conectar con el plugin') && e.includes('vornGetPrefs no respondió')), JSON.stringify(errors));
    await native.complete('vornGetPrefs', { guideSeen: true, help: false });
    await native.settle();
    assert.deepEqual(await shown(), failed, 'the late preferences change nothing');
    assert.equal(await page.locator('#learn').isVisible(), true);
  } finally {
    await connecting.close();
  }

  // The export, after an earlier one whose chip must stay as it is.
  const { page, errors, native, close } = await pluginWithClock();
  try {
    const exported = name => ({ ok: true, error: '', path: '/música/Vorn Riser/' + name, name });
    await native.reply('vornExport', exported('primero.wav'), 'hold');
    await page.locator('#exportBtn').click();
    await native.settle();
    await page.locator('#exportBtn').click();
    await native.settle();
    const shown = async () => [await text(page, '#exportBtn'), await page.locator('#exportBtn').isEnabled(),
      await page.locator('#toast').isVisible() && await text(page, '#toast'), await text(page, '#dragName')];
    await page.clock.runFor(299999);
    assert.deepEqual(await shown(), ['Exportando…', false, false, 'primero.wav']);
    await page.clock.runFor(1);
    const timedOut = ['Exportar WAV', true, 'El plugin no respondió a tiempo y el WAV no se exportó. Vuelve a intentarlo.', 'primero.wav'];
    assert.deepEqual(await shown(), timedOut);
    assert.ok(errors.some(e => e.startsWith('Vorn Riser: no se pudo exportar') && e.includes('vornExport no respondió')), JSON.stringify(errors));
    // The late answer is dropped: the page said the WAV was not exported, and the button may already
    // have started another export.
    await native.complete('vornExport', exported('tarde.wav'));
    await native.settle();
    assert.deepEqual(await shown(), timedOut, 'the late answer changes nothing');
  } finally {
    await close();
  }
});

test('"Escuchar" with no build within 1.5 s says that nothing sounds and withdraws the request; a build that starts, or a stop, cancels that', async () => {
  const noAudio = 'No suena nada: el plugin no está recibiendo audio. Revisa que el audio de tu DAW esté en marcha.';
  const cases = [
    // [what, status events as [ms after the click, event], toast 1.5 s after the click]
    ['no audio', [], noAudio],
    ['the build starts', [[300, { building: true, progress: 0, bpm: 124 }]], null],
    ['a short build that is over before 1.5 s', [[300, { building: true, progress: 0, bpm: 124 }], [1200, { building: false, progress: 1, bpm: 124 }]], null],
    ['an event without the build', [[300, { building: false, progress: 0, bpm: 128 }]], noAudio],
  ];
  for (const [what, events, toast] of cases) {
    const { page, native, close } = await pluginWithClock();
    try {
      await page.locator('#previewBtn').click();
      await native.settle();
      let now = 0;
      for (const [at, event] of events) {
        await page.clock.runFor(at - now);
        now = at;
        await native.status(event);
      }
      await page.clock.runFor(1499 - now);
      assert.equal(await page.locator('#toast').isVisible(), false, `${what}: before 1.5 s`);
      await page.clock.runFor(1);
      await native.settle();
      assert.equal(await page.locator('#toast').isVisible() && await text(page, '#toast'), toast ?? false, what);
      // Nothing sounds: the request is taken back, so a device chosen later starts nothing by itself.
      assert.deepEqual(await native.calls('vornPreview'), toast ? [[true], [false]] : [[true]], what);
      if (toast) assert.equal(await text(page, '#previewBtn'), '▶ Escuchar', what);
    } finally {
      await close();
    }
  }

  // A stop pressed while the build plays: no toast, and the status stays as the last event left
  // it, however long no other event comes (events come only when a value changes).
  const { page, native, close } = await pluginWithClock();
  try {
    await page.locator('#previewBtn').click();
    await native.status({ building: true, progress: 0.25, bpm: 127.5 });
    await page.clock.runFor(60000);
    assert.deepEqual([await text(page, '#statusTxt'), await text(page, '#statusBars'), await text(page, '#bpmVal'), await text(page, '#previewBtn')],
      ['CONSTRUYENDO…', '3 / 8 compases', '127.5', '■ Parar']);
    await page.locator('#previewBtn').click();
    await native.status({ building: false, progress: 0.26, bpm: 127.5 });
    await page.clock.runFor(60000);
    assert.deepEqual([await text(page, '#statusTxt'), await text(page, '#previewBtn'), await page.locator('#toast').isVisible()], ['LISTO', '▶ Escuchar', false]);
    assert.deepEqual(await native.calls('vornPreview'), [[true], [false]]);
  } finally {
    await close();
  }
});
