// Writes screenshots of the page for review: the plug-in window at 1000 × 760 and the browser at
// 1280 and 400 px wide, plus the preset browser and the other layers. Output: build/screenshots/.
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, launchBrowser, openPage } from './helpers.mjs';

const OUT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build/screenshots');
await fs.mkdir(OUT, { recursive: true });
const server = await startServer();
const browser = await launchBrowser();
const shots = [];
async function shoot(name, page, options = {}) {
  await page.evaluate(() => document.fonts.ready);
  const file = path.join(OUT, name + '.png');
  await page.screenshot({ path: file, ...options });
  shots.push(file);
}
try {
  let { page } = await openPage(browser, server, { viewport: { width: 1000, height: 760 }, plugin: true });
  await shoot('plugin-1000x760', page);
  await page.locator('#presetBtn').click();
  await shoot('plugin-presets', page);
  await page.keyboard.press('Escape');
  await page.locator('.tab-select', { hasText: 'Tono' }).click();
  await page.getByRole('button', { name: 'Prender o apagar Ruido' }).click();
  await shoot('plugin-pitch-noise-off', page);
  await page.close();

  ({ page } = await openPage(browser, server, { viewport: { width: 1280, height: 900 } }));
  await shoot('browser-1280', page, { fullPage: true });
  await page.close();

  ({ page } = await openPage(browser, server, { viewport: { width: 400, height: 860 } }));
  await shoot('browser-400', page, { fullPage: true });
  await page.locator('#presetBtn').click();
  await shoot('browser-400-presets', page, { fullPage: true });
  await page.close();
} finally {
  await browser.close();
  await server.close();
}
console.log(shots.join('\n'));
