// Shared fixtures for the page tests: a static server over ui/ and Debian's Chromium driven by
// playwright-core, with a throw-away profile and HOME so nothing lands in the real home folder.
import http from 'node:http';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui');
// JUCE's frontend library, served at ./juce/ as the plug-in does; read from the JUCE tree, never copied.
const JUCE_JS = process.env.JUCE_JS_DIR || '/opt/juce-deps/JUCE-8.0.6/modules/juce_gui_extra/native/javascript';
const JUCE_FILES = ['juce/index.js', 'juce/check_native_interop.js'];
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.ttf': 'font/ttf' };

// The page's scripts share one namespace, vorn. For model-level cases the harness page is the
// same page with one more script at the end that hands the model's operations to the test.
// texts() is every text of the texts table as it reads where the page runs now, those that take
// values given sample ones.
const HARNESS_SCRIPT = `<script>
(() => {
  const { setParam, setToggle, loadPreset, matchingPreset, syncPresetFromHost, exportName, shapeCurve, showToast,
    say, TEXTS, PRESETS, DEFAULTS, RANGES, TOGGLES } = vorn;
  window.__vorn = { get state() { return vorn.state; }, setParam, setToggle, loadPreset,
    matchingPreset, syncPresetFromHost, exportName, shapeCurve, showToast, say, TEXTS, PRESETS, DEFAULTS, RANGES,
    get place() { return vorn.place; },
    texts() {
      const found = [];
      const walk = entry => {
        if (typeof entry === 'function') walk(entry(vorn.place, ['Mi preset', 'Otro'], 4, 8));
        else if (typeof entry === 'string') found.push(entry);
        else if (entry && typeof entry === 'object') Object.values(entry).forEach(walk);
      };
      walk(TEXTS);
      return found;
    },
    host(key, value) {
      if (TOGGLES.includes(key)) setToggle(key, value, { fromHost: true });
      else setParam(key, value, { fromHost: true });
      syncPresetFromHost();
    } };
})();
</script>
`;

async function pageBytes(file) {
  const bytes = await fs.readFile(path.join(ROOT, 'index.html'), 'utf8');
  // The file as a browser opens it from the disk: no document type line, so in quirks mode.
  if (file === 'file.html') return bytes;
  // The plug-in puts the document type line in front of the file; do the same here.
  let html = '<!doctype html>\n' + bytes;
  if (file === 'harness.html') {
    const end = html.lastIndexOf('</body>');
    html = html.slice(0, end) + HARNESS_SCRIPT + html.slice(end);
  }
  return html;
}

export async function startServer() {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let file = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'index.html';
    try {
      if (file === 'index.html' || file === 'harness.html' || file === 'file.html') {
        res.writeHead(200, { 'content-type': TYPES['.html'] });
        res.end(await pageBytes(file));
        return;
      }
      if (JUCE_FILES.includes(file)) {
        res.writeHead(200, { 'content-type': TYPES['.js'] });
        res.end(await fs.readFile(path.join(JUCE_JS, path.basename(file))));
        return;
      }
      const full = path.resolve(ROOT, file);
      if (!full.startsWith(ROOT + path.sep)) throw new Error('outside ui/');
      const body = await fs.readFile(full);
      res.writeHead(200, { 'content-type': TYPES[path.extname(full)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise(r => server.close(r)) };
}

const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function launchBrowser(options = {}) {
  const tmp = await fs.mkdtemp(path.join(os.tmpdir(), 'vorn-page-'));
  const home = path.join(tmp, 'home');
  await fs.mkdir(home);
  const context = await chromium.launchPersistentContext(path.join(tmp, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: FLAGS,
    env: { ...process.env, HOME: home },
    viewport: { width: 1280, height: 900 },
    ...options,
  });
  return {
    context,
    async close() {
      await context.close();
      await fs.rm(tmp, { recursive: true, force: true });
    },
  };
}

// Opens the page (or the harness) and collects console errors and uncaught exceptions.
// beforeLoad runs on the new tab before navigation (fake clock, fake native side, routes).
export async function openPage(browser, server, { file = '', viewport, plugin = false, beforeLoad } = {}) {
  const page = await browser.context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  if (beforeLoad) await beforeLoad(page);
  const errors = [];
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', e => errors.push(String(e)));
  await page.goto(server.url + file, { waitUntil: 'load' });
  if (plugin) await page.evaluate(() => document.body.classList.add('in-plugin'));
  await page.evaluate(() => new Promise(r => requestAnimationFrame(() => r())));
  return { page, errors };
}

// The plug-in panel's height at 1000 px wide, with the page's own fonts, with and without the
// learn panel: what the page asks of the plug-in window.
export const PANEL_HEIGHT = Object.freeze({ help: 762, noHelp: 675 });

// The faces of the page's own font files, by PostScript name.
const OWN_FACES = ['Poppins-Regular', 'Poppins-SemiBold', 'Poppins-Bold', 'JetBrainsMono-Regular', 'JetBrainsMono-SemiBold'];

// Once the page's fonts are in: every element whose text Chromium draws in any other face (a
// system font standing in for a missing glyph or file), as "element: face". Empty when all of the
// page's text comes from its own files.
export async function foreignFonts(page) {
  await page.evaluate(() => document.fonts.ready);
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: 'body *' });
    const foreign = [];
    for (const nodeId of nodeIds) {
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      const others = fonts.filter(f => !f.isCustomFont || !OWN_FACES.includes(f.postScriptName));
      if (!others.length) continue;
      const { node } = await cdp.send('DOM.describeNode', { nodeId });
      const attributes = node.attributes || [];          // name, value, name, value, ...
      const id = attributes.findIndex((a, i) => i % 2 === 0 && a === 'id');
      const element = node.localName + (id >= 0 ? '#' + attributes[id + 1] : '');
      for (const f of others) foreign.push(`${element}: ${f.familyName}`);
    }
    return foreign;
  } finally {
    await cdp.detach();
  }
}

// Resolves in the page's next animation frame, after the callbacks requested before it (the
// status display, for one): what they drew is then in the document.
export const nextFrame = page => page.evaluate(() => new Promise(r => requestAnimationFrame(() => r())));

export const text = (page, selector) => page.locator(selector).textContent();
export const knobValue = (page, key) => page.locator(`[data-knob="${key}"] .knob-val`).innerText();
export const faderValue = (page, key) => page.locator(`.fader[data-help="${key}"] .fader-val`).innerText();
export const presetLabel = async page => [await text(page, '#presetCat'), await text(page, '#presetName')];

// The key picker: the key shown, as its number 0 to 11, and a choice made as a user would.
export const keyValue = page => page.locator('#keySelect').getAttribute('data-value');
export async function chooseKey(page, label) {
  await page.locator('#keySelect').click();
  await page.locator('#keyList').getByRole('option', { name: label, exact: true }).click();
}

export async function dialCentre(page, key) {
  const box = await page.locator(`[data-knob="${key}"] .dial`).boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
}

// Presses a knob's dial, moves the pointer up by dy pixels (negative = down) and releases.
export async function dragKnob(page, key, dy, { shift = false } = {}) {
  const [x, y] = await dialCentre(page, key);
  await page.mouse.move(x, y);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.down();
  await page.mouse.move(x, y - dy / 2);
  await page.mouse.move(x, y - dy);
  await page.mouse.up();
  if (shift) await page.keyboard.up('Shift');
}

// A page whose clock stands still until the test moves it (fastForward jumps, running one
// animation frame). The clock belongs to the whole browser context, so each such page gets its own
// browser; call close() at the end.
export async function openPageWithClock(server, options = {}) {
  const browser = await launchBrowser();
  const opened = await openPage(browser, server, {
    ...options,
    beforeLoad: async page => {
      await page.clock.install({ time: 0 });
      if (options.beforeLoad) await options.beforeLoad(page);
    },
  });
  await opened.page.clock.pauseAt(10000);
  return { ...opened, close: () => browser.close() };
}
