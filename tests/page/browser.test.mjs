// Browser mode: nothing answers, so preview is a simulated progress display, export only explains
// itself, and the two preferences live in local storage. The page's clock is driven, not waited for.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, openPageWithClock, text } from './helpers.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const status = async page => [await text(page, '#statusTxt'), await text(page, '#statusBars'), await text(page, '#previewBtn')];
// The progress bar's drawn width as a fraction of its track.
const barFill = page => page.locator('#progressBar').evaluate(el => el.getBoundingClientRect().width / parseFloat(getComputedStyle(el).width));

test('a preview of 8 bars at 124 BPM runs about 15.48 s, counting bars, then shows "LISTO" by itself', async () => {
  const { page, errors, close } = await openPageWithClock(server);
  await page.locator('#previewBtn').click();
  assert.deepEqual(await status(page), ['CONSTRUYENDO…', '1 / 8 compases', '■ Parar']);
  assert.equal(await text(page, '#toast'), 'En el navegador solo ves el avance: el sonido sale del plugin, dentro de tu DAW.');
  const cases = [
    // [ms since the start, status, bars]
    [1000, 'CONSTRUYENDO…', '1 / 8 compases'],
    [7800, 'CONSTRUYENDO…', '5 / 8 compases'],
    [15400, 'CONSTRUYENDO…', '8 / 8 compases'],
    [15600, 'LISTO', ''],
  ];
  let elapsed = 0;
  for (const [at, shown, bars] of cases) {
    await page.clock.fastForward(at - elapsed);
    elapsed = at;
    assert.deepEqual((await status(page)).slice(0, 2), [shown, bars], `${at} ms`);
  }
  assert.equal(await text(page, '#previewBtn'), '▶ Escuchar');
  assert.equal(await barFill(page), 0);
  assert.deepEqual(errors, []);
  await close();
});

test('"■ Parar" stops the simulation at once, and a new preview starts again from the first bar', async () => {
  const { page, close } = await openPageWithClock(server);
  await page.locator('#previewBtn').click();
  await page.clock.fastForward(8000);
  assert.ok(await barFill(page) > 0);
  await page.locator('#previewBtn').click();
  assert.deepEqual(await status(page), ['LISTO', '', '▶ Escuchar']);
  assert.equal(await barFill(page), 0);
  await page.clock.fastForward(20000);
  assert.deepEqual(await status(page), ['LISTO', '', '▶ Escuchar']);

  // A shorter build at the same tempo: 1 bar lasts 60000 × 4 / 124 ≈ 1935 ms.
  await page.locator('.seg[data-param="length"] button', { hasText: /^1$/ }).click();
  await page.locator('#previewBtn').click();
  assert.deepEqual(await status(page), ['CONSTRUYENDO…', '1 / 1 compases', '■ Parar']);
  await page.clock.fastForward(1900);
  assert.equal(await text(page, '#statusTxt'), 'CONSTRUYENDO…');
  await page.clock.fastForward(100);
  assert.equal(await text(page, '#statusTxt'), 'LISTO');
  await close();
});

test('in a browser the export button only shows its notice; no drag chip or reveal link appears', async () => {
  const { page, errors } = await openPage(browser, server);
  await page.locator('#exportBtn').click();
  assert.equal(await text(page, '#toast'), 'Exportar funciona en el plugin, dentro de tu DAW: graba el WAV al tempo de tu proyecto.');
  assert.equal(await text(page, '#exportBtn'), 'Exportar WAV');
  assert.equal(await page.locator('#exportBtn').isEnabled(), true);
  assert.equal(await page.locator('#dragChip').isHidden(), true);
  assert.equal(await page.locator('#revealBtn').isHidden(), true);
  assert.deepEqual(errors, []);
});

test('preferences go to local storage under "vornRiser.prefs" and come back on the next load', async () => {
  const { page } = await openPage(browser, server);
  const stored = () => page.evaluate(() => localStorage.getItem('vornRiser.prefs'));
  const button = page.locator('#guideBtn');
  assert.equal(await stored(), null);
  assert.deepEqual([await button.innerText(), await button.getAttribute('aria-pressed')], ['Cómo usar', null]);

  await button.click();                                  // first click: the guide opens
  assert.deepEqual(JSON.parse(await stored()), { guideSeen: true, help: true });
  await page.keyboard.press('Escape');
  await button.click();                                  // afterwards: help off
  assert.deepEqual(JSON.parse(await stored()), { guideSeen: true, help: false });

  await page.reload();
  assert.deepEqual([await button.innerText(), await button.getAttribute('aria-label'), await button.getAttribute('aria-pressed')],
    ['?', 'Prender ayuda', 'false']);
  assert.equal(await page.locator('#learn').isHidden(), true);
  assert.equal(await page.locator('#guide').isHidden(), true, 'the guide never opens by itself');
});

test('stored preferences: only an exact true marks the guide seen, only an exact false turns help off', async () => {
  const cases = [
    // [stored text, guide button text, learn panel shown]
    [null, 'Cómo usar', true],
    ['{"guideSeen":true}', '?', true],
    ['{"guideSeen":"true","help":"false"}', 'Cómo usar', true],
    ['{"guideSeen":1,"help":0}', 'Cómo usar', true],
    ['{"help":false}', 'Cómo usar', false],
    ['not json', 'Cómo usar', true],
    ['[true]', 'Cómo usar', true],
  ];
  const { page, errors } = await openPage(browser, server);
  for (const [stored, button, learn] of cases) {
    await page.evaluate(s => (s === null ? localStorage.removeItem('vornRiser.prefs') : localStorage.setItem('vornRiser.prefs', s)), stored);
    await page.reload();
    assert.deepEqual([await page.locator('#guideBtn').innerText(), await page.locator('#learn').isVisible()], [button, learn], String(stored));
  }
  // A stored text that is not an object is replaced by a proper one on the next write.
  await page.locator('#guideBtn').click();
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('vornRiser.prefs'))), { guideSeen: true, help: true });
  assert.deepEqual(errors, []);
});

test('without usable local storage the page still works and keeps the preference for the visit', async () => {
  const { page, errors } = await openPage(browser, server, {
    beforeLoad: p => p.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { get() { throw new Error('storage disabled'); } });
    }),
  });
  await page.locator('#guideBtn').click();
  await page.keyboard.press('Escape');
  await page.locator('#guideBtn').click();
  assert.equal(await page.locator('#learn').isHidden(), true);
  assert.equal(await page.locator('#guideBtn').getAttribute('aria-pressed'), 'false');
  assert.deepEqual(errors, []);
});
