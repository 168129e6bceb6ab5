// The page model through its own operations: value texts, presets, the preset label and stepping.
// Host values go in the way the bridge delivers them: setParam/setToggle fromHost, then syncPresetFromHost.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, knobValue, faderValue, presetLabel, text, chooseKey, keyValue } from './helpers.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

async function harness() {
  const { page, errors } = await openPage(browser, server, { file: 'harness.html' });
  return { page, errors, host: (key, value) => page.evaluate(([k, v]) => window.__vorn.host(k, v), [key, value]) };
}
const showTab = (page, label) => page.locator('.tab-select', { hasText: label }).click();

test('every value-text family at its boundaries, halves rounded upward', async () => {
  const { page, host } = await harness();
  const cases = [
    // [tab, key, host value, text]
    ['Golpes', 'rise', 0, '0%'], ['Golpes', 'rise', 1, '100%'], ['Golpes', 'rise', 0.125, '13%'], ['Golpes', 'rise', 0.005, '1%'],
    ['Golpes', 'rateStart', 0, '1/1'], ['Golpes', 'rateStart', 2.4, '1/4'], ['Golpes', 'rateStart', 2.5, '1/8'], ['Golpes', 'rateStart', 6, '1/64'],
    ['Golpes', 'rateCurve', 0, 'Lineal'], ['Golpes', 'rateCurve', 0.049, 'Lineal'], ['Golpes', 'rateCurve', 0.05, 'Al final'],
    ['Golpes', 'rateCurve', -0.049, 'Lineal'], ['Golpes', 'rateCurve', -0.05, 'Al inicio'],
    ['Golpes', 'out', -24, '-24.0 dB'], ['Golpes', 'out', 6, '+6.0 dB'], ['Golpes', 'out', 0, '0.0 dB'],
    ['Golpes', 'out', 2.25, '+2.3 dB'], ['Golpes', 'out', -2.25, '-2.2 dB'], ['Golpes', 'out', -0.04, '0.0 dB'],
    ['Tono', 'pitchStart', -36, '-36 st'], ['Tono', 'pitchStart', 36, '+36 st'], ['Tono', 'pitchStart', 0, '0 st'],
    ['Tono', 'pitchStart', 0.3, '+0 st'], ['Tono', 'pitchStart', -0.3, '0 st'], ['Tono', 'pitchStart', -0.5, '0 st'],
    ['Tono', 'pitchStart', 0.5, '+1 st'], ['Tono', 'pitchEnd', 11.6, '+12 st'],
    ['Ruido', 'noiseStart', 0, '20 Hz'], ['Ruido', 'noiseStart', 0.25, '112 Hz'], ['Ruido', 'noiseStart', 0.5, '632 Hz'],
    ['Ruido', 'noiseStart', 0.5663, '1000 Hz'], ['Ruido', 'noiseStart', 0.5664, '1.0 kHz'], ['Ruido', 'noiseStart', 0.85, '7.1 kHz'],
    ['Ruido', 'noiseStart', 1, '20.0 kHz'],
  ];
  const failures = [];
  for (const [tab, key, value, expected] of cases) {
    await showTab(page, tab);
    await host(key, value);
    const shown = await knobValue(page, key);
    if (shown !== expected) failures.push(`${key}=${value}: ${shown} (want ${expected})`);
  }
  assert.deepEqual(failures, []);
  await host('mixRate', 0.125);
  assert.equal(await faderValue(page, 'mixRate'), '13%');
});

test('a rate value from the host is kept unrounded and shown as the nearest step', async () => {
  const { page, host } = await harness();
  await host('rateStart', 2.4);
  assert.equal(await page.evaluate(() => window.__vorn.state.rateStart), 2.4);
  assert.equal(await text(page, '#startVal'), '1/4');
  assert.equal(await page.locator('[data-knob="rateStart"] .dial').getAttribute('aria-valuenow'), '2.4');
});

test('the presets: 30 complete sounds in four contiguous categories, each resetting key and output', async () => {
  const { page } = await harness();
  const presets = await page.evaluate(() => window.__vorn.PRESETS);
  const ranges = await page.evaluate(() => window.__vorn.RANGES);
  assert.equal(presets.length, 30);
  assert.deepEqual(presets.map(p => p.cat).join(','),
    [...Array(10).fill('Subidas'), ...Array(8).fill('Redobles'), ...Array(6).fill('Bajadas'), ...Array(6).fill('FX')].join(','));
  for (const p of presets) {
    assert.equal(Object.keys(p.v).length, 30, p.name);
    assert.equal(p.v.key, 0, p.name);
    assert.equal(p.v.out, -6, p.name);
    for (const [id, [min, max]] of Object.entries(ranges)) {
      assert.ok(p.v[id] >= min && p.v[id] <= max, `${p.name}: ${id}`);
    }
  }
  assert.deepEqual(presets[1].v, { ...presets[0].v, length: 4, rateStart: 1, rateCurve: 0.7, pitchStart: -36, pitchEnd: 24,
    pitchCurve: 0.5, noiseEnd: 0.95, rise: 0.8 });
});

test('the label follows the host: a matching preset by name, otherwise "Tu ajuste" / "Personalizado"', async () => {
  const { page, host } = await harness();
  // Values of "Túnel de Luz" arrive from the host, slightly off as a host's floats are.
  const target = await page.evaluate(() => window.__vorn.PRESETS[5].v);
  for (const [key, value] of Object.entries(target)) {
    await host(key, typeof value === 'number' && !Number.isInteger(value) ? value + 0.004 : value);
  }
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Túnel de Luz']);

  await host('rise', 0.2);
  assert.deepEqual(await presetLabel(page), ['Tu ajuste', 'Personalizado']);
  assert.equal(await page.evaluate(() => window.__vorn.exportName()), 'Personalizado');

  // Back within 0.006 of every value: the preset is recognised again.
  await host('rise', target.rise + 0.005);
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Túnel de Luz']);
  await host('noiseOn', false);
  assert.deepEqual(await presetLabel(page), ['Tu ajuste', 'Personalizado']);
});

test('a preset the user edited keeps its name and mark when the host changes something else', async () => {
  const { page, host } = await harness();
  await page.locator('.seg[data-param="tail"] button', { hasText: 'Corte seco' }).click();
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Subida Clásica *']);
  await host('reverb', 0.9);
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Subida Clásica *']);
  assert.equal(await page.evaluate(() => window.__vorn.exportName()), 'Subida Clásica');
});

test('stepping wraps around, and from "Personalizado" goes to the last or first preset', async () => {
  const cases = [
    // [start: preset index or 'custom', button, expected name]
    [0, '#prevPreset', 'Hielo'],
    [29, '#nextPreset', 'Subida Clásica'],
    [5, '#nextPreset', 'Estadio'],
    [5, '#prevPreset', 'Ascensor'],
    ['custom', '#prevPreset', 'Hielo'],
    ['custom', '#nextPreset', 'Subida Clásica'],
  ];
  for (const [start, button, expected] of cases) {
    const { page, host } = await harness();
    if (start === 'custom') await host('rise', 0.123);
    else await page.evaluate(i => window.__vorn.loadPreset(i), start);
    await page.locator(button).click();
    assert.equal(await text(page, '#presetName'), expected, `${start} ${button}`);
    assert.equal(await page.locator('#presetMenu').isHidden(), true);
    await page.close();
  }
});

test('a key change marks the preset edited; loading any preset puts key C and -6 dB back', async () => {
  const { page } = await harness();
  await chooseKey(page, 'F#');
  await page.locator('[data-knob="out"] .dial').focus();
  await page.keyboard.press('PageUp');
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Subida Clásica *']);
  assert.equal(await knobValue(page, 'out'), '-1.2 dB');

  await page.locator('#nextPreset').click();
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Despegue']);
  assert.equal(await keyValue(page), '0');
  assert.equal(await knobValue(page, 'out'), '-6.0 dB');
  assert.deepEqual(await page.evaluate(() => [window.__vorn.state.key, window.__vorn.state.out]), [0, -6]);
});

test('reloading the loaded preset only clears the edited mark', async () => {
  const { page } = await harness();
  await page.evaluate(() => window.__vorn.loadPreset(18));
  await page.locator('.seg[data-param="length"] button', { hasText: '16' }).click();
  assert.equal(await text(page, '#presetName'), 'Caída Libre *');
  await page.evaluate(() => window.__vorn.loadPreset(18));
  assert.equal(await text(page, '#presetName'), 'Caída Libre');
  assert.equal(await page.locator('.seg[data-param="length"] [aria-pressed="true"]').innerText(), '4');
});
