// Knobs, faders, segment buttons, tabs, the layer panel and the preset browser, driven with a real pointer and keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startServer, launchBrowser, openPage, knobValue, faderValue, presetLabel, text, dialCentre, dragKnob,
} from './helpers.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const fresh = async () => (await openPage(browser, server)).page;
const edited = async page => (await text(page, '#presetName')).endsWith(' *');

test('knob drags: 180 px for the whole range, 600 px with Shift, stepped knobs in whole steps', async () => {
  const cases = [
    // [key, pixels up, shift, text]  (rateStart starts at 2 = "1/4", rise at 0.6, out at -6 dB)
    ['rateStart', 14, false, '1/4'],
    ['rateStart', 16, false, '1/8'],
    ['rateStart', 60, false, '1/16'],
    ['rateStart', 75, false, '1/32'],
    ['rateStart', -60, false, '1/1'],
    ['rateStart', 400, false, '1/64'],
    ['rateStart', 40, true, '1/4'],
    ['rateStart', 100, true, '1/8'],
    ['rateStart', 160, true, '1/16'],
    ['rise', 18, false, '70%'],
    ['rise', -36, false, '40%'],
    ['rise', 60, true, '70%'],
    ['rise', -500, false, '0%'],
    ['out', 18, false, '-3.0 dB'],
  ];
  const failures = [];
  for (const [key, dy, shift, expected] of cases) {
    const page = await fresh();
    await dragKnob(page, key, dy, { shift });
    const shown = await knobValue(page, key);
    if (shown !== expected) failures.push(`${key} ${dy}px${shift ? ' shift' : ''}: ${shown} (want ${expected})`);
    const changed = shown !== { rateStart: '1/4', rise: '60%', out: '-6.0 dB' }[key];
    if ((await edited(page)) !== changed) failures.push(`${key} ${dy}px: edited mark should be ${changed}`);
    await page.close();
  }
  assert.deepEqual(failures, []);
});

test('pressing Shift in the middle of a drag does not make the value jump', async () => {
  const page = await fresh();
  const [x, y] = await dialCentre(page, 'rise');
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - 36);                 // 0.6 → 0.8
  assert.equal(await knobValue(page, 'rise'), '80%');
  await page.keyboard.down('Shift');
  await page.mouse.move(x, y - 37);                 // the anchor moves here; no jump back toward 0.66
  assert.equal(await knobValue(page, 'rise'), '80%');
  await page.mouse.move(x, y - 67);                 // 30 px fine = 0.05
  assert.equal(await knobValue(page, 'rise'), '85%');
  await page.keyboard.up('Shift');
  await page.mouse.up();
});

test('knob keys: arrows one unit, Page keys four, Shift a fine unit; other keys untouched', async () => {
  const cases = [
    ['rateStart', 'ArrowUp', '1/8'], ['rateStart', 'ArrowLeft', '1/2'], ['rateStart', 'PageUp', '1/64'],
    ['rateStart', 'PageDown', '1/1'], ['rise', 'ArrowUp', '64%'], ['rise', 'ArrowRight', '64%'],
    ['rise', 'Shift+ArrowDown', '59%'], ['rise', 'PageDown', '44%'], ['rise', 'KeyA', '60%'],
    ['out', 'ArrowDown', '-7.2 dB'],
  ];
  const failures = [];
  for (const [key, press, expected] of cases) {
    const page = await fresh();
    await page.locator(`[data-knob="${key}"] .dial`).focus();
    await page.keyboard.press(press);
    const shown = await knobValue(page, key);
    if (shown !== expected) failures.push(`${key} ${press}: ${shown} (want ${expected})`);
    await page.close();
  }
  assert.deepEqual(failures, []);
});

test('a wheel notch moves one fine step whatever its delta: a step on stepped knobs, 0.5 dB on the output, 1 % on a fader; nothing at the end of the range', async () => {
  const cases = [
    // [control, tab, wheel delta, shown after one notch, edited]  (rateEnd starts at its end, "1/64")
    ['[data-knob="rateEnd"] .dial', null, -100, '1/64', false],
    ['[data-knob="rateEnd"] .dial', null, 100, '1/32', true],
    ['[data-knob="rise"] .dial', null, 120, '59%', true],
    ['[data-knob="rise"] .dial', null, 3, '59%', true],
    ['[data-knob="rise"] .dial', null, -500, '61%', true],
    ['[data-knob="out"] .dial', null, -100, '-5.5 dB', true],
    ['[data-knob="out"] .dial', null, 53, '-6.5 dB', true],
    ['[data-knob="pitchStart"] .dial', 'Tono', -120, '-23 st', true],
    ['.fader[data-help="mixPitch"] .fader-track', null, -100, '56%', true],
  ];
  const failures = [];
  for (const [selector, tab, delta, expected, changed] of cases) {
    const page = await fresh();
    if (tab) await page.locator('.tab-select', { hasText: tab }).click();
    await page.locator(selector).hover();
    await page.mouse.wheel(0, delta);
    const shown = await page.locator(selector).evaluate(el => el.parentElement.querySelector('.knob-val, .fader-val').textContent);
    if (shown !== expected || (await edited(page)) !== changed) failures.push(`${selector} ${delta}: ${shown}, edited ${await edited(page)}`);
    if (await page.evaluate(() => window.scrollY) !== 0) failures.push(`${selector}: the page scrolled under the control`);
    await page.close();
  }
  assert.deepEqual(failures, []);
});

test('a double click sets the base value, not the loaded preset\'s, and marks the preset edited', async () => {
  const page = await fresh();
  await page.locator('#nextPreset').click();
  assert.equal(await text(page, '#presetName'), 'Despegue');
  assert.equal(await knobValue(page, 'rateStart'), '1/2');
  await page.locator('[data-knob="rateStart"] .dial').dblclick();
  assert.equal(await knobValue(page, 'rateStart'), '1/4');
  assert.equal(await text(page, '#presetName'), 'Despegue *');
});

test('knobs carry the slider role with their range, value and text', async () => {
  const page = await fresh();
  const dial = page.locator('[data-knob="pitchStart"] .dial');
  await page.locator('.tab-select', { hasText: 'Tono' }).click();
  assert.deepEqual(await dial.evaluate(d => ['role', 'aria-valuemin', 'aria-valuemax', 'aria-valuenow', 'aria-valuetext']
    .map(a => d.getAttribute(a))), ['slider', '-36', '36', '-24', '-24 st']);
  assert.equal(await page.getByRole('slider', { name: 'Inicio de Tono', exact: true }).count(), 1);
  assert.equal(await page.getByRole('slider', { name: 'Mezcla Tono' }).getAttribute('aria-valuenow'), '0.55');
});

test('a fader jumps to the pointer: top inset 100 %, bottom inset 0 %; keys move 2 %', async () => {
  const page = await fresh();
  const track = page.locator('.fader[data-help="mixPitch"] .fader-track');
  const box = await track.boundingBox();
  const cx = box.x + box.width / 2;
  await page.mouse.click(cx, box.y + 8);
  assert.equal(await faderValue(page, 'mixPitch'), '100%');
  await page.mouse.click(cx, box.y + box.height - 8);
  assert.equal(await faderValue(page, 'mixPitch'), '0%');
  await page.mouse.click(cx, box.y + 8 + (box.height - 16) / 4);
  assert.equal(await faderValue(page, 'mixPitch'), '75%');
  await track.focus();
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowRight');
  assert.equal(await faderValue(page, 'mixPitch'), '79%');
  await page.keyboard.press('ArrowDown');
  assert.equal(await faderValue(page, 'mixPitch'), '77%');
  await page.keyboard.press('PageUp');
  assert.equal(await faderValue(page, 'mixPitch'), '77%');
  assert.equal(await track.getAttribute('aria-valuenow'), '0.77');
});

test('a pointer cancel ends a fader drag; later moves change nothing', async () => {
  const page = await fresh();
  const track = page.locator('.fader[data-help="mixRate"] .fader-track');
  const box = await track.boundingBox();
  const cx = box.x + box.width / 2;
  await page.mouse.move(cx, box.y + box.height / 2);
  await page.mouse.down();
  assert.equal(await faderValue(page, 'mixRate'), '50%');
  await track.evaluate(el => el.dispatchEvent(new PointerEvent('pointercancel', { pointerId: 1, bubbles: true })));
  await page.mouse.move(cx, box.y + 8);
  await page.mouse.up();
  assert.equal(await faderValue(page, 'mixRate'), '50%');
});

test('segment buttons: a click sets the value; the lit one changes nothing', async () => {
  const page = await fresh();
  await page.locator('.seg[data-param="length"] button', { hasText: '8' }).click();
  assert.equal(await edited(page), false);
  await page.locator('.seg[data-param="rateSource"] button', { hasText: 'Kick' }).click();
  assert.equal(await page.locator('.seg[data-param="rateSource"] [aria-pressed="true"]').textContent(), 'Kick');
  assert.equal(await edited(page), true);
  await page.locator('.seg[data-param="length"] button', { hasText: '32' }).click();
  assert.equal(await page.locator('.seg[data-param="length"] [aria-pressed="true"]').textContent(), '32');
});

test('tabs switch the shown layer and change no parameter', async () => {
  const page = await fresh();
  const layerTexts = () => page.locator('#layerBox .knob-val').allTextContents();
  const cases = [
    ['Tono', 'Curva de tono', 'Onda', ['-24 st', '+12 st', 'Al final', '45%', '60%']],
    ['Ruido', 'Barrido del filtro', 'Filtro', ['112 Hz', '7.1 kHz', 'Al final', '30%', '60%']],
    ['Golpes', 'Curva de aceleración', 'Sonido', ['1/4', '1/64', 'Al final', '35%', '70%']],
  ];
  for (const [tab, title, heading, values] of cases) {
    await page.locator('.tab-select', { hasText: tab }).click();
    assert.equal(await text(page, '#curveTitle'), title);
    assert.equal(await text(page, '#layerBox .heading'), heading);
    assert.deepEqual(await layerTexts(), values);
    assert.equal(await page.locator('.tab-select.active').getAttribute('aria-selected'), 'true');
    assert.equal(await page.locator('#layerBox .knob').count(), 5);
  }
  assert.deepEqual(await presetLabel(page), ['Subidas', 'Subida Clásica']);
});

test('a layer switched off dims its fader and panel, which still change their values', async () => {
  const page = await fresh();
  await page.emulateMedia({ reducedMotion: 'reduce' });   // read the final opacity, not a transition
  const power = page.getByRole('button', { name: 'Prender o apagar Golpes' });
  await power.click();
  assert.equal(await power.getAttribute('aria-pressed'), 'false');
  assert.equal(await edited(page), true);
  const opacity = sel => page.locator(sel).evaluate(el => getComputedStyle(el).opacity);
  assert.equal(await opacity('.fader[data-help="mixRate"]'), '0.35');
  assert.equal(await opacity('#layerBox .layer-knobs'), '0.35');
  assert.equal(await opacity('#layerBox .layer-group'), '0.35');
  assert.equal(await opacity('.fader[data-help="mixPitch"]'), '1');

  await dragKnob(page, 'rateDecay', 36);
  assert.equal(await knobValue(page, 'rateDecay'), '55%');
  await page.locator('.seg[data-param="rateSource"] button', { hasText: 'Clap' }).click();
  assert.equal(await page.locator('.seg[data-param="rateSource"] [aria-pressed="true"]').textContent(), 'Clap');
  const box = await page.locator('.fader[data-help="mixRate"] .fader-track').boundingBox();
  await page.mouse.click(box.x + 15, box.y + 8);
  assert.equal(await faderValue(page, 'mixRate'), '100%');

  await power.click();
  assert.equal(await opacity('.fader[data-help="mixRate"]'), '1');
});

test('the preset browser: four categories, the current preset marked, and its open/close rules', async () => {
  const page = await fresh();
  const menu = page.locator('#presetMenu');
  const btn = page.locator('#presetBtn');
  assert.equal(await menu.isHidden(), true);
  await page.locator('#nextPreset').click();
  assert.equal(await menu.isHidden(), true, 'the arrows step without opening it');

  await btn.click();
  assert.equal(await menu.isVisible(), true);
  assert.equal(await btn.getAttribute('aria-expanded'), 'true');
  assert.deepEqual(await menu.locator('.menu-col h3').allTextContents(), ['Subidas', 'Redobles', 'Bajadas', 'FX']);
  assert.deepEqual(await menu.locator('.menu-col').evaluateAll(cols => cols.map(c => c.querySelectorAll('button').length)), [10, 8, 6, 6]);
  assert.deepEqual(await menu.locator('[aria-current="true"]').allTextContents(), ['Despegue']);

  await menu.getByRole('button', { name: 'Sub Drop' }).click();
  assert.equal(await menu.isHidden(), true);
  assert.deepEqual(await presetLabel(page), ['Bajadas', 'Sub Drop']);
  assert.equal(await btn.getAttribute('aria-expanded'), 'false');

  const closers = [
    ['the preset button again', () => btn.click()],
    ['Escape', () => page.keyboard.press('Escape')],
    ['a click elsewhere on the page', () => page.locator('.brand-mark').click()],
  ];
  for (const [how, close] of closers) {
    await btn.click();
    assert.equal(await menu.isVisible(), true);
    assert.deepEqual(await menu.locator('[aria-current="true"]').allTextContents(), ['Sub Drop']);
    await close();
    assert.equal(await menu.isHidden(), true, how);
  }
  await btn.click();
  await page.locator('#nextPreset').click();
  assert.equal(await menu.isVisible(), true, 'a click on the stepper leaves it open');
  assert.deepEqual(await menu.locator('[aria-current="true"]').allTextContents(), ['Barrido Abajo']);
});
