// Where the host checks click: the centres of the controls they use, in CSS pixels from the
// plug-in panel's top left corner, measured on the page itself in Chromium at 1000 px wide with
// the page's own fonts (the web view draws the same layout). One "name x y" line each:
// the preset button, then, with the preset browser open, "Guardar como…", then, with the form
// open, its name field.
//
//   node tests/editor/element-boxes.mjs
import { startServer, launchBrowser, openPage } from '../page/helpers.mjs';

const server = await startServer();
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, server, { plugin: true, viewport: { width: 1000, height: 762 } });
  await page.evaluate(() => document.fonts.ready);
  const centre = selector => page.evaluate(sel => {
    const panel = document.getElementById('plugin').getBoundingClientRect();
    const box = document.querySelector(sel).getBoundingClientRect();
    return `${Math.round(box.left - panel.left + box.width / 2)} ${Math.round(box.top - panel.top + box.height / 2)}`;
  }, selector);
  console.log('help', await centre('#guideBtn'));
  console.log('preset', await centre('#presetBtn'));
  await page.click('#presetBtn');
  console.log('saveAs', await centre('#savePresetBtn'));
  await page.click('#savePresetBtn');
  console.log('nameField', await centre('#presetNameInput'));
} finally {
  await browser.close();
  server.close();
}
