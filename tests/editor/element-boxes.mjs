// Where the host checks click: the centres of the controls they use, in CSS pixels from the
// plug-in panel's top left corner, measured on the page itself in Chromium at 1000 px wide with
// the page's own fonts (the web view draws the same layout), with the guide already seen. One "name x y" line each:
// the preset button, then, with the preset browser open, "Guardar como…", then, with the form
// open, its name field.
//
//   node tests/editor/element-boxes.mjs
import { startServer, launchBrowser, openPage } from '../page/helpers.mjs';

const server = await startServer();
const browser = await launchBrowser();
try {
  // As the host checks run it: the guide seen once, so the help button switches help.
  const open = async help => {
    const prefs = page => page.addInitScript(on =>
      localStorage.setItem('vornRiser.prefs', JSON.stringify({ guideSeen: true, help: on })), help);
    const { page } = await openPage(browser, server, { plugin: true, viewport: { width: 1000, height: 762 }, beforeLoad: prefs });
    await page.evaluate(() => document.fonts.ready);
    return page;
  };
  // With help off the button moves (a "Guía" button appears beside it).
  const helpOff = await open(false);
  const offCentre = await helpOff.evaluate(() => {
    const panel = document.getElementById('plugin').getBoundingClientRect();
    const box = document.getElementById('guideBtn').getBoundingClientRect();
    return `${Math.round(box.left - panel.left + box.width / 2)} ${Math.round(box.top - panel.top + box.height / 2)}`;
  });
  const page = await open(true);
  const centre = selector => page.evaluate(sel => {
    const panel = document.getElementById('plugin').getBoundingClientRect();
    const box = document.querySelector(sel).getBoundingClientRect();
    return `${Math.round(box.left - panel.left + box.width / 2)} ${Math.round(box.top - panel.top + box.height / 2)}`;
  }, selector);
  console.log('help', await centre('#guideBtn'));
  console.log('helpOff', offCentre);
  console.log('preset', await centre('#presetBtn'));
  await page.click('#presetBtn');
  console.log('saveAs', await centre('#savePresetBtn'));
  await page.click('#savePresetBtn');
  console.log('nameField', await centre('#presetNameInput'));
} finally {
  await browser.close();
  server.close();
}
