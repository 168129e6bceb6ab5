// Takes: the take beside the transport ("Toma N", "Otra toma", "Toma anterior"), kept by the plug-in
// or, in a browser, by the page; user presets that bring their take along; a playing preview that
// starts again on a new take; and the built-in presets the host chooses as its programs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, openPageWithClock, text, presetLabel } from './helpers.mjs';
import { installNative, nativeOf, relayMessages, DEFAULTS } from './native.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const sound = overrides => ({ ...DEFAULTS, ...overrides });
// "Despegue", the second built-in preset (program 1).
const DESPEGUE = sound({ length: 4, rateStart: 1, rateCurve: 0.7, pitchStart: -36, pitchEnd: 24, pitchCurve: 0.5, noiseEnd: 0.95, rise: 0.8 });

async function plugin({ take, presets = [], values, prefs } = {}) {
  const { page, errors } = await openPage(browser, server, {
    viewport: { width: 1000, height: 760 },
    beforeLoad: p => installNative(p, { take, presets, values, prefs }),
  });
  await page.waitForSelector('body[data-bridge="connected"]');
  const native = nativeOf(page);
  await native.settle();
  return { page, errors, native };
}

const shownTake = page => text(page, '#takeVal');
const canGoBack = async page => !(await page.locator('#prevTakeBtn').isDisabled());
const setTakeCalls = async native => (await native.calls('vornSetTake')).map(([take]) => take);
const sentValues = async page => (await relayMessages(page)).filter(([, type]) => type === 'valueChanged');
const focused = page => page.evaluate(() => document.activeElement.id);
const isNewTake = (take, before) => Number.isInteger(take) && take >= 1 && take <= 999999 && take !== before;

async function loadPreset(page, name, native) {
  await page.locator('#presetBtn').click();
  await page.locator('#presetMenu button[data-preset]', { hasText: new RegExp(`^${name}$`) }).click();
  if (native) await native.settle();
}

test('inside the plug-in: its take shows at the start; "Otra toma" sets a new one and shows the answer; "Toma anterior" goes back through the visit\'s takes; a restored take is no step', async () => {
  const { page, errors, native } = await plugin({ take: 7 });
  assert.deepEqual(await native.calls('vornGetTake'), [[]]);
  assert.deepEqual([await shownTake(page), await canGoBack(page)], ['Toma 7', false]);

  // The plug-in's answer is the take in force, whatever was asked.
  await native.reply('vornSetTake', { take: 42 });
  await page.getByRole('button', { name: 'Otra toma', exact: true }).click();
  await native.settle();
  const [first] = await setTakeCalls(native);
  assert.ok(isNewTake(first, 7), String(first));
  assert.deepEqual([await shownTake(page), await canGoBack(page)], ['Toma 42', true]);

  await page.getByRole('button', { name: 'Otra toma', exact: true }).click();
  await native.settle();
  const second = (await setTakeCalls(native))[1];
  assert.ok(isNewTake(second, 42), String(second));
  assert.deepEqual([await shownTake(page), await native.take()], [`Toma ${second}`, second]);

  await native.restoreTake(555);
  assert.deepEqual([await shownTake(page), await canGoBack(page)], ['Toma 555', true]);

  // Back from the keyboard: 555 was no step of the user's, so the way back is 42, then 7.
  await page.getByRole('button', { name: 'Toma anterior', exact: true }).focus();
  for (const [take, more] of [[42, true], [7, false]]) {
    await page.keyboard.press('Enter');
    await native.settle();
    assert.deepEqual([await shownTake(page), await canGoBack(page), (await setTakeCalls(native)).at(-1)], [`Toma ${take}`, more, take]);
  }
  assert.equal(await focused(page), 'newTakeBtn', 'the focus leaves the button that goes out of use');
  assert.deepEqual(await sentValues(page), [], 'a take is no parameter');
  assert.deepEqual(errors, []);
});

test('a user preset brings its take, one step back; a built-in preset keeps the take; presets are recognised whatever the take', async () => {
  const presets = [
    { name: 'Con toma', values: sound({ rise: 0.9 }), take: 321 },
    { name: 'De antes', values: sound({ rise: 0.3 }) },             // saved before takes: take 1
  ];
  const { page, native } = await plugin({ take: 7, presets, values: presets[0].values });
  assert.deepEqual([await presetLabel(page), await shownTake(page)], [['Mis presets', 'Con toma'], 'Toma 7']);
  const cases = [
    // [preset loaded, take shown after, takes set so far]
    ['Con toma', 'Toma 321', [321]],
    ['Despegue', 'Toma 321', [321]],
    ['De antes', 'Toma 1', [321, 1]],
    ['De antes', 'Toma 1', [321, 1]],
  ];
  for (const [name, shown, set] of cases) {
    await loadPreset(page, name, native);
    assert.deepEqual([await shownTake(page), await setTakeCalls(native)], [shown, set], name);
  }
  for (const take of [321, 7]) {
    await page.locator('#prevTakeBtn').click();
    await native.settle();
    assert.equal(await shownTake(page), `Toma ${take}`);
  }
  assert.equal(await canGoBack(page), false);
});

test('a new take starts a playing preview again, once the take is set; a build from a host\'s note, or one over, is left alone', async () => {
  const building = { building: true, progress: 0.3, bpm: 124 };
  const cases = [
    // [what, before the new take, preview calls after "Otra toma" and then "Toma anterior"]
    ['a preview playing', ['click', building], [true, true, true]],
    ['a build from a note', [building], []],
    ['a preview that ended', ['click', building, { building: false, progress: 1, bpm: 124 }], [true]],
    ['a preview stopped', ['click', building, 'click', { building: false, progress: 0.4, bpm: 124 }], [true, false]],
  ];
  for (const [what, steps, previews] of cases) {
    const { page, native } = await plugin();
    for (const step of steps) {
      if (step === 'click') await page.locator('#previewBtn').click();
      else await native.status(step);
    }
    await native.settle();
    await page.locator('#newTakeBtn').click();
    await native.settle();
    await page.locator('#prevTakeBtn').click();
    await native.settle();
    const calls = (await native.log()).filter(m => m.eventId === '__juce__invoke' && /^vorn(Preview|SetTake)$/.test(m.payload.name))
      .map(m => (m.payload.name === 'vornPreview' ? m.payload.params[0] : 'take'));
    assert.deepEqual(calls.filter(c => c !== 'take'), previews, what);
    if (what === 'a preview playing') assert.deepEqual(calls, [true, 'take', true, 'take', true], `${what}: the take first`);
    await page.close();
  }
});

test('in a browser the take is the page\'s: the buttons work, the simulated preview starts again, and user presets keep their take (older ones load as take 1)', async () => {
  const stored = { version: 1, presets: [{ name: 'Con toma', values: sound({ rise: 0.9 }), take: 88 }, { name: 'De antes', values: sound({ rise: 0.3 }) }] };
  const { page, errors, close } = await openPageWithClock(server, {
    viewport: { width: 1280, height: 900 },
    beforeLoad: p => p.addInitScript(s => {
      localStorage.clear();
      localStorage.setItem('vornRiser.userPresets', s);
    }, JSON.stringify(stored)),
  });
  try {
    assert.deepEqual([await shownTake(page), await canGoBack(page)], ['Toma 1', false]);
    await page.locator('#newTakeBtn').click();
    const drawn = Number((await shownTake(page)).replace('Toma ', ''));
    assert.ok(isNewTake(drawn, 1), String(drawn));
    await page.locator('#prevTakeBtn').click();
    assert.deepEqual([await shownTake(page), await canGoBack(page)], ['Toma 1', false]);

    for (const [name, shown] of [['Con toma', 'Toma 88'], ['De antes', 'Toma 1']]) {
      await loadPreset(page, name);
      assert.equal(await shownTake(page), shown, name);
    }
    await page.locator('#prevTakeBtn').click();
    assert.equal(await shownTake(page), 'Toma 88');

    // Saved with the take that sounds; loaded again, the take comes back.
    await page.locator('#newTakeBtn').click();
    const saved = Number((await shownTake(page)).replace('Toma ', ''));
    await page.locator('#presetBtn').click();
    await page.locator('#savePresetBtn').click();
    await page.locator('#presetNameInput').fill('Nueva');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    const written = JSON.parse(await page.evaluate(() => localStorage.getItem('vornRiser.userPresets')));
    assert.deepEqual(written.presets.map(p => [p.name, p.take]), [['Con toma', 88], ['De antes', 1], ['Nueva', saved]]);
    await loadPreset(page, 'De antes');
    await loadPreset(page, 'Nueva');
    assert.equal(await shownTake(page), `Toma ${saved}`);

    // The simulated preview starts over on a new take.
    await page.locator('#previewBtn').click();
    await page.clock.fastForward(5000);                   // 8 bars at 124 BPM: the third bar
    assert.equal(await text(page, '#statusBars'), '3 / 8 compases');
    await page.locator('#newTakeBtn').click();
    await page.clock.fastForward(20);
    assert.equal(await text(page, '#statusBars'), '1 / 8 compases');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a program chosen in the host names its built-in preset, also where a user preset sounds the same, with the values before or after it; nothing goes back to the host', async () => {
  // A user preset with the sound of "Despegue", here loaded and then edited, so it stays the
  // current preset while its sound comes back.
  const presets = [{ name: 'Copia', values: DESPEGUE, take: 5 }, { name: 'Copia lejos', values: sound({ ...DESPEGUE, key: 7, out: -10 }) }];
  const hostDespegue = { ...DESPEGUE, key: 7, out: -10 };
  const cases = [
    // [what, lock, user preset, the steps after its load and an edit, label]
    ['values before', false, 'Copia', [DESPEGUE, 1], ['Subidas', 'Despegue']],
    ['values after', false, 'Copia', [1, DESPEGUE], ['Subidas', 'Despegue']],
    ['an edit in between drops it', false, 'Copia', [1, 'edit', DESPEGUE], ['Mis presets', 'Copia']],
    ['the lock leaves key and output out', true, 'Copia lejos', [1, hostDespegue], ['Subidas', 'Despegue']],
  ];
  for (const [what, keepKeyOut, preset, steps, label] of cases) {
    const { page, errors, native } = await plugin({ presets, prefs: { guideSeen: true, help: true, keepKeyOut }, values: keepKeyOut ? { key: 7, out: -10 } : {} });
    await loadPreset(page, preset, native);
    const rise = page.locator('[data-knob="rise"] .dial');
    await rise.focus();
    await page.keyboard.press('ArrowUp');
    await native.settle();
    assert.deepEqual(await presetLabel(page), ['Mis presets', `${preset} *`], what);
    await native.clearLog();
    for (const step of steps) {
      if (step === 'edit') {
        await rise.focus();
        await page.keyboard.press('ArrowDown');
        await native.settle();
        await native.clearLog();
      } else if (typeof step === 'number') await native.program(step);
      else await native.hostValues(step);
    }
    assert.deepEqual(await presetLabel(page), label, what);
    await page.locator('#presetBtn').click();
    await native.settle();
    assert.deepEqual(await page.locator('#presetMenu [aria-current="true"]').allTextContents(), [label[1]], what);
    assert.deepEqual(await sentValues(page), [], `${what}: nothing sent back`);
    assert.deepEqual(errors, [], what);
    await page.close();
  }
});
