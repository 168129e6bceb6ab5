// The page's texts: all in the script's table, none in the markup, and worded for where the page
// runs: the plug-in's format, the system and the host (Ableton Live or another), the Standalone
// application, or a browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { startServer, launchBrowser, openPage, text } from './helpers.mjs';
import { installNative, nativeOf } from './native.mjs';

const PAGE = fileURLToPath(new URL('../../ui/index.html', import.meta.url));

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

// Opens the page with its texts table at hand (the harness), inside a plug-in that reports host,
// or in a browser when host is null.
async function openIn(host) {
  const { page, errors } = await openPage(browser, server, {
    file: 'harness.html',
    viewport: { width: 1000, height: 760 },
    beforeLoad: async p => {
      await p.addInitScript(() => localStorage.clear());
      if (host) await installNative(p, { host });
    },
  });
  if (host) {
    await page.waitForSelector('body[data-bridge="connected"]');
    await page.waitForFunction(() => !window.__vorn.place.inBrowser && window.__vorn.place.version !== '');
    await nativeOf(page).settle();
  }
  return { page, errors };
}

// Every text a person or a screen reader meets: drawn text, labels, tooltips and image texts of
// what is rendered, and the whole table for where the page runs (learn texts, guide steps, toasts).
const everyText = page => page.evaluate(() => {
  const found = [...window.__vorn.texts()];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.parentElement.closest('script, style') || !node.parentElement.getClientRects().length) continue;
    if (node.textContent.trim()) found.push(node.textContent.trim());
  }
  for (const el of document.querySelectorAll('[aria-label], [title], img[alt]')) {
    if (!el.getClientRects().length) continue;
    for (const name of ['aria-label', 'title', 'alt']) if (el.getAttribute(name)) found.push(el.getAttribute(name));
  }
  return found;
});

const PLACES = [
  // [where, what the native side reports (null: a browser), the footer]
  ['LV2 on Linux, an unnamed host', { format: 'LV2', platform: 'linux', host: '', ableton: false, version: '0.1.0' }, 'Vorn Riser 0.1.0 · Instrumento LV2'],
  ['VST3 in Ardour', { format: 'VST3', platform: 'linux', host: 'Ardour', ableton: false, version: '0.1.0' }, 'Vorn Riser 0.1.0 · Instrumento VST3'],
  ['the Standalone on Linux', { format: 'Standalone', platform: 'linux', host: '', ableton: false, version: '0.2.3' }, 'Vorn Riser 0.2.3 · Aplicación'],
  ['a browser', null, 'Vorn Riser · Demo en el navegador'],
  ['VST3 in Ableton Live on macOS', { format: 'VST3', platform: 'mac', host: 'Ableton Live', ableton: true, version: '0.1.0' }, 'Vorn Riser 0.1.0 · Instrumento VST3'],
  ['AU in Logic Pro', { format: 'AU', platform: 'mac', host: 'Logic Pro', ableton: false, version: '1.4.0' }, 'Vorn Riser 1.4.0 · Instrumento AU'],
];

test('no text names Ableton, Finder or AU where they do not apply, and the version shown is the one the plug-in reports', async () => {
  for (const [where, host, footer] of PLACES) {
    const { page, errors } = await openIn(host);
    const texts = await everyText(page);
    const naming = pattern => texts.filter(t => pattern.test(t));
    assert.equal(naming(/Ableton/).length > 0, Boolean(host?.ableton), `${where}: ${naming(/Ableton/).join(' | ')}`);
    assert.equal(naming(/Finder/).length > 0, host?.platform === 'mac', `${where}: ${naming(/Finder/).join(' | ')}`);
    assert.equal(naming(/\bAU\b/).length > 0, host?.format === 'AU', `${where}: ${naming(/\bAU\b/).join(' | ')}`);
    assert.deepEqual(naming(/Options/).length > 0, host?.format === 'Standalone', `${where}: ${naming(/Options/).join(' | ')}`);
    assert.equal(await text(page, '#footerName'), footer, where);
    // A version is only ever the one reported; a browser shows none.
    const versions = texts.flatMap(t => [...t.matchAll(/Vorn Riser v?(\d[\d.]*)/g)].map(m => m[1]));
    assert.deepEqual([...new Set(versions)], host ? [host.version] : [], where);
    assert.deepEqual(naming(/\bv\d/), [], where);
    assert.deepEqual(errors, [], where);
    await page.close();
  }
});

test('inside Ableton Live the texts that name it keep their wording; elsewhere they say the same in general words', async () => {
  const cases = [
    // [where, host, the drag chip, the tempo's help, the export toast, the first step of the guide]
    ['Ableton Live', { format: 'VST3', platform: 'mac', host: 'Ableton Live', ableton: true },
      'Arrastra a Ableton', 'Toma el BPM de Ableton. El build siempre dura los compases elegidos, aunque cambies el tempo.',
      'Listo. Arrastra el recuadro rosado a una pista de audio de Ableton.',
      'En Ableton abre el Explorador, entra a Plug-ins › Vornfeld y arrastra Vorn Riser a una pista MIDI nueva. Es un instrumento: suena cuando recibe una nota.'],
    ['Ardour', { format: 'VST3', platform: 'linux', host: 'Ardour' },
      'Arrastra a una pista', 'Toma el BPM de tu DAW. El build siempre dura los compases elegidos, aunque cambies el tempo.',
      'Listo. Arrastra el recuadro rosado a una pista de audio.',
      'En tu DAW, abre la lista de instrumentos (o de plug-ins), busca Vorn Riser en Vornfeld y ponlo en una pista MIDI nueva. Es un instrumento: suena cuando recibe una nota.'],
    ['the Standalone', { format: 'Standalone', platform: 'linux' },
      'Arrastra a tu DAW o a una carpeta', 'La aplicación tiene su propio tempo: 120 BPM. En tu DAW toma el del proyecto. El build siempre dura los compases elegidos.',
      'Listo. Arrastra el recuadro rosado a una pista de audio de tu DAW o a una carpeta.',
      'La aplicación suena con cada nota que recibe por MIDI: elige tu teclado o tu DAW en Options › Audio/MIDI Settings. En un DAW, ponlo como instrumento en una pista MIDI nueva.'],
  ];
  for (const [where, host, chip, tempo, toast, firstStep] of cases) {
    const { page } = await openIn({ version: '0.1.0', ...host });
    const native = nativeOf(page);
    await native.reply('vornExport', { ok: true, error: '', path: '/m/Vorn Riser/a.wav', name: 'a.wav' });
    await page.locator('#exportBtn').click();
    await native.settle();
    assert.deepEqual([await text(page, '.drag-title'), await text(page, '#toast')], [chip, toast], where);
    await page.locator('.chip').hover();
    await page.waitForTimeout(350);                          // the learn panel follows after 300 ms of rest
    assert.equal(await text(page, '#learnText'), tempo, where);
    await page.locator('#learnGuide').click();
    assert.equal(await text(page, '#guideText'), firstStep, where);
    await page.close();
  }
});

test('"Mostrar en Finder" only on macOS; a folder that does not open says where the file is', async () => {
  const cases = [
    // [system, link, what the native side answers, toast]
    ['mac', 'Mostrar en Finder', true, null],
    ['mac', 'Mostrar en Finder', false, 'No se pudo abrir el Finder. El WAV está en Música › Vorn Riser.'],
    ['linux', 'Mostrar en la carpeta', true, null],
    ['linux', 'Mostrar en la carpeta', false, 'No se pudo abrir la carpeta. El WAV está en Música › Vorn Riser.'],
    ['linux', 'Mostrar en la carpeta', null, 'No se pudo abrir la carpeta. El WAV está en Música › Vorn Riser.'],
    ['windows', 'Mostrar en la carpeta', false, 'No se pudo abrir la carpeta. El WAV está en Música › Vorn Riser.'],
  ];
  for (const [platform, link, answer, toast] of cases) {
    const where = `${platform}, answer ${answer}`;
    const { page } = await openIn({ format: 'VST3', platform, version: '0.1.0' });
    const native = nativeOf(page);
    await native.reply('vornExport', { ok: true, error: '', path: '/m/Vorn Riser/a.wav', name: 'a.wav' });
    await page.locator('#exportBtn').click();
    await native.settle();
    await page.evaluate(() => { document.getElementById('toast').hidden = true; });
    assert.equal(await text(page, '#revealBtn'), link, where);
    await native.reply('vornReveal', answer);
    await page.locator('#revealBtn').click();
    await native.settle();
    assert.equal(await page.locator('#toast').isVisible() && await text(page, '#toast'), toast ?? false, where);
    assert.deepEqual(await native.calls('vornReveal'), [['/m/Vorn Riser/a.wav']], where);
    await page.close();
  }
});

test('the markup holds no text of its own: every text, label and image text comes from the table', async () => {
  const html = await fs.readFile(PAGE, 'utf8');
  const body = html.slice(html.indexOf('<body>'), html.indexOf('<script>'));
  const words = body.replace(/<svg[\s\S]*?<\/svg>/g, '').replace(/<[^>]*>/g, ' ').split(/\s+/).filter(Boolean);
  // The arrows of the stepper and the tempo's first value are signs and numbers, not words.
  assert.deepEqual(words.filter(w => !['◀', '▶', '124'].includes(w)), []);
  assert.deepEqual(body.match(/\s(aria-label|title|alt)=/g) ?? [], []);
  const { page } = await openIn(null);
  const empty = await page.evaluate(() => [...document.querySelectorAll('[data-text], [data-text-label], [data-text-alt]')]
    .filter(el => !(el.textContent.trim() || el.getAttribute('aria-label') || el.getAttribute('alt'))).map(el => el.outerHTML.slice(0, 60)));
  assert.deepEqual(empty, [], 'every named text is filled');
  await page.close();
});
