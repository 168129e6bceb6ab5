// The curve editor: handle picking within 28 px, the drag rules of each handle, and release.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, text } from './helpers.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const RANGE = { rate: [0, 6], pitch: [-36, 36], noise: [0, 1] };
const PARAMS = { rate: ['rateStart', 'rateEnd', 'rateCurve'], pitch: ['pitchStart', 'pitchEnd', 'pitchCurve'], noise: ['noiseStart', 'noiseEnd', 'noiseCurve'] };
const shape = (p, c) => Math.pow(Math.min(1, Math.max(0, p)), Math.pow(2, 2 * c));

async function open(tab) {
  const { page } = await openPage(browser, server, { file: 'harness.html' });
  if (tab) await page.locator('.tab-select', { hasText: tab }).click();
  const box = await page.locator('#curve').boundingBox();
  const state = () => page.evaluate(() => window.__vorn.state);
  // Page coordinates of a plot position p (0..1) and normalised value n (0..1).
  const at = (p, n) => [box.x + 18 + p * (box.width - 64), box.y + 14 + (1 - n) * (box.height - 40)];
  const norm = (layer, v) => (v - RANGE[layer][0]) / (RANGE[layer][1] - RANGE[layer][0]);
  async function handle(layer, name) {
    const s = await state();
    const [start, end, curve] = PARAMS[layer].map(k => s[k]);
    const v = { start, end, mid: start + (end - start) * shape(0.5, curve) }[name];
    return at({ start: 0, mid: 0.5, end: 1 }[name], norm(layer, v));
  }
  async function drag([x, y], [tx, ty]) {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move((x + tx) / 2, (y + ty) / 2);
    await page.mouse.move(tx, ty);
    await page.mouse.up();
  }
  return { page, box, state, at, norm, handle, drag };
}

test('the end handle of the rate layer moves in whole steps; pitch end points move freely', async () => {
  const { page, state, at, handle, drag } = await open();
  const cases = [
    // [normalised pointer height, rateEnd, heading text]
    [1.2, 6, '1/64'], [-0.3, 0, '1/1'], [0.5, 3, '1/8'], [0.44, 3, '1/8'], [0.4, 2, '1/4'],
  ];
  for (const [n, value, shown] of cases) {
    await drag(await handle('rate', 'end'), at(1, n));
    assert.equal((await state()).rateEnd, value, `n=${n}`);
    assert.equal(await text(page, '#endVal'), shown);
  }
  await drag(await handle('rate', 'start'), at(0, 5 / 6));
  assert.equal((await state()).rateStart, 5);
  assert.equal(await text(page, '#startVal'), '1/32');

  const pitch = await open('Tono');
  await pitch.drag(await pitch.handle('pitch', 'end'), pitch.at(1, (11.6 + 36) / 72));
  const end = (await pitch.state()).pitchEnd;
  assert.ok(Math.abs(end - 11.6) < 0.2 && !Number.isInteger(end), `pitchEnd ${end}`);
  assert.equal(await text(pitch.page, '#endVal'), '+12 st');
});

test('the centre handle solves the curve so it sits under the pointer, within the curve range', async () => {
  const cases = [
    // [tab, layer, preset to load, fraction of the way from start to end where the pointer goes]
    ['Golpes', 'rate', 0, 0.3], ['Golpes', 'rate', 0, 0.7],
    ['Tono', 'pitch', 0, 0.5], ['Tono', 'pitch', 18, 0.2], ['Tono', 'pitch', 18, 0.8],   // 18 falls: "Caída Libre"
    ['Ruido', 'noise', 0, 0.1],
  ];
  for (const [tab, layer, preset, f] of cases) {
    const c = await open();
    await c.page.evaluate(i => window.__vorn.loadPreset(i), preset);
    await c.page.locator('.tab-select', { hasText: tab }).click();
    const s = await c.state();
    const [a, b] = PARAMS[layer].slice(0, 2).map(k => c.norm(layer, s[k]));
    await c.drag(await c.handle(layer, 'mid'), c.at(0.5, a + (b - a) * f));
    const curve = (await c.state())[PARAMS[layer][2]];
    assert.ok(Math.abs(shape(0.5, curve) - f) < 0.02, `${layer} preset ${preset} f=${f}: curve ${curve}`);
    await c.page.close();
  }

  const c = await open();
  const [x, y] = await c.handle('rate', 'mid');
  await c.drag([x, y], c.at(0.5, 0.99));          // beyond what the curve can reach
  assert.equal((await c.state()).rateCurve, -1);
  await c.drag(await c.handle('rate', 'mid'), c.at(0.5, 0.34));
  assert.equal((await c.state()).rateCurve, 1);
});

test('with start and end equal the centre handle cannot move the curve', async () => {
  const c = await open();
  await c.page.evaluate(() => window.__vorn.host('rateEnd', 2));
  const before = (await c.state()).rateCurve;
  const [x, y] = await c.handle('rate', 'mid');
  await c.drag([x, y], [x, y - 60]);
  assert.equal((await c.state()).rateCurve, before);
});

test('a press more than 28 px from every handle is ignored; within 28 px the nearest handle is taken', async () => {
  const c = await open();
  const cursor = () => c.page.locator('#curve').evaluate(el => getComputedStyle(el).cursor);
  const before = await c.state();
  const [ex, ey] = await c.handle('rate', 'end');
  await c.page.mouse.move(ex - 20, ey + 21);      // 29 px away
  await c.page.mouse.down();
  assert.equal(await cursor(), 'grab');
  await c.page.mouse.move(ex - 20, ey + 150);
  await c.page.mouse.up();
  assert.deepEqual(await c.state(), before);

  await c.page.mouse.move(ex - 19, ey + 19);      // 26.9 px away
  await c.page.mouse.down();
  assert.equal(await cursor(), 'grabbing');
  await c.page.mouse.move(...c.at(0.9, 0.5));   // only the height counts
  await c.page.mouse.up();
  assert.equal(await cursor(), 'grab');
  assert.equal((await c.state()).rateEnd, 3);
  assert.equal((await c.state()).rateStart, before.rateStart);
  assert.equal(await text(c.page, '#presetName'), 'Subida Clásica *');
});

test('a switched-off layer can still be edited on the curve', async () => {
  const c = await open();
  await c.page.getByRole('button', { name: 'Prender o apagar Golpes' }).click();
  await c.drag(await c.handle('rate', 'start'), c.at(0, 0));
  assert.equal((await c.state()).rateStart, 0);
  assert.equal(await text(c.page, '#startVal'), '1/1');
});
