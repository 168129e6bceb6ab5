// Writes screenshots of the page for review: the plug-in window at 1000 × 760 (at rest, with the
// preset browser, another layer, hovering the curve, building, after an export, and guide steps) and
// the browser at 1280 and 420 px wide (whole page, the guide's steps and the toast as the window
// shows them). Output: build/screenshots/.
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, launchBrowser, openPage, nextFrame } from './helpers.mjs';
import { installNative, nativeOf } from './native.mjs';

const OUT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build/screenshots');
await fs.mkdir(OUT, { recursive: true });
const server = await startServer();
const browser = await launchBrowser();
const shots = [];
async function shoot(name, page, options = {}) {
  await page.evaluate(() => document.fonts.ready);
  await page.emulateMedia({ reducedMotion: 'reduce' });      // no half-finished transitions
  const file = path.join(OUT, name + '.png');
  await page.screenshot({ path: file, ...options });
  shots.push(file);
}
const settle = page => page.waitForTimeout(350);             // the learn panel follows the pointer after 300 ms

async function guideSteps(page, prefix, steps) {
  await page.locator('#learnGuide').click();
  for (let i = 1; i <= 7; i++) {
    if (steps.includes(i)) await shoot(`${prefix}-guide-${i}`, page);
    if (i < 7) await page.locator('#guideNext').click();
  }
  await page.keyboard.press('Escape');
}

try {
  let { page } = await openPage(browser, server, { viewport: { width: 1000, height: 760 }, plugin: true });
  await shoot('plugin-1000x760', page);
  await page.locator('#presetBtn').click();
  await shoot('plugin-presets', page);
  await page.keyboard.press('Escape');
  await page.locator('#curve').hover({ position: { x: 300, y: 40 } });
  await settle(page);
  await shoot('plugin-hover-curve', page);
  await page.locator('.tab-select', { hasText: 'Tono' }).click();
  await page.getByRole('button', { name: 'Prender o apagar Ruido' }).click();
  await shoot('plugin-pitch-noise-off', page);
  await page.close();

  // The plug-in with its native side: building, then an export, then the guide over the toast.
  ({ page } = await openPage(browser, server, {
    viewport: { width: 1000, height: 760 },
    beforeLoad: p => installNative(p, { values: { rateSource: 4, rateDecay: 0.3, pitchOn: false, noiseType: 0, noiseStart: 0.3, noiseEnd: 0.8, mixNoise: 0.4, rateEnd: 5 } }),
  }));
  await page.waitForSelector('body[data-bridge="connected"]');
  const native = nativeOf(page);
  await native.settle();
  await native.status({ building: true, progress: 0.4, bpm: 128 });
  await nextFrame(page);
  await shoot('plugin-building', page);
  await native.reply('vornExport', { ok: true, error: '', path: '/home/u/Música/Vorn Riser/Vorn Riser - Acorde que Acelera - 128 BPM - 8 compases2.wav',
    name: 'Vorn Riser - Acorde que Acelera - 128 BPM - 8 compases2.wav' });
  await page.locator('#exportBtn').click();
  await native.settle();
  await page.setViewportSize({ width: 1000, height: (await native.calls('vornResize')).at(-1)[0] });
  await shoot('plugin-exported', page);
  await guideSteps(page, 'plugin-exported', [1, 5]);
  await page.close();

  for (const [width, height] of [[1280, 900], [420, 900]]) {
    ({ page } = await openPage(browser, server, { viewport: { width, height } }));
    await shoot(`browser-${width}`, page, { fullPage: true });
    await page.locator('#exportBtn').click();
    await shoot(`browser-${width}-export-notice`, page);
    await guideSteps(page, `browser-${width}`, width > 1000 ? [1, 2, 5] : [1, 2, 3, 4, 5, 6, 7]);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.locator('#presetBtn').click();
    await shoot(`browser-${width}-presets`, page, { fullPage: true });
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(shots.join('\n'));
