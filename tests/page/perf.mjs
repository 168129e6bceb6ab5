// Measures, with the page's own Performance API, how soon the page is interactive after navigation
// and how long a knob drag takes to redraw. Prints the figures; asserts nothing.
import { startServer, launchBrowser, openPage } from './helpers.mjs';

const RUNS = 7;
const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const server = await startServer();
const browser = await launchBrowser();
try {
  const loads = [];
  await (await openPage(browser, server)).page.close();   // warm-up: the first page of a fresh profile is slower
  for (let i = 0; i < RUNS; i++) {
    const { page } = await openPage(browser, server, { viewport: { width: 1000, height: 760 } });
    loads.push(await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      // The page's scripts (not deferred) run before DOMContentLoaded, so its end is when every control listens.
      return { interactive: nav.domContentLoadedEventEnd, firstPaint: paint ? paint.startTime : NaN, load: nav.loadEventEnd };
    }));
    await page.close();
  }
  const { page } = await openPage(browser, server, { viewport: { width: 1000, height: 760 } });
  await page.evaluate(() => {
    const dial = document.querySelector('[data-knob="rateCurve"] .dial');
    window.__moves = [];
    // Capture phase on window: before the knob's handler. Bubble phase: after it.
    addEventListener('pointermove', e => { if (dial.contains(e.target)) e.__t0 = performance.now(); }, true);
    dial.addEventListener('pointermove', e => {
      const handled = performance.now();
      requestAnimationFrame(() => {
        const frame = performance.now();
        // A message posted from the frame callback arrives once the frame's style, layout and paint are done.
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const painted = performance.now();
          window.__moves.push({ handler: handled - e.__t0, frameWork: painted - frame, toPainted: painted - e.timeStamp });
        };
        channel.port2.postMessage(0);
      });
    });
  });
  const box = await page.locator('[data-knob="rateCurve"] .dial').boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 60; i++) {
    await page.mouse.move(x, y - i * 2);
    await page.evaluate(() => new Promise(r => requestAnimationFrame(() => r())));
  }
  await page.mouse.up();
  const moves = await page.evaluate(() => window.__moves);
  const fmt = v => v.toFixed(2) + ' ms';
  console.log(`navigation → interactive (DOMContentLoaded end), median of ${RUNS}: ${fmt(median(loads.map(l => l.interactive)))} (max ${fmt(Math.max(...loads.map(l => l.interactive)))})`);
  console.log(`load average while measuring: ${(await import('node:os')).loadavg().map(v => v.toFixed(2)).join(' ')}`);
  console.log(`navigation → first contentful paint, median: ${fmt(median(loads.map(l => l.firstPaint).filter(Number.isFinite)))}`);
  console.log(`knob drag, ${moves.length} moves: handler median ${fmt(median(moves.map(m => m.handler)))}, max ${fmt(Math.max(...moves.map(m => m.handler)))}`);
  console.log(`knob drag: rendering work in the following frame, median ${fmt(median(moves.map(m => m.frameWork)))}, max ${fmt(Math.max(...moves.map(m => m.frameWork)))}`);
  console.log(`knob drag: pointer event → frame rendered, median ${fmt(median(moves.map(m => m.toPainted)))}, max ${fmt(Math.max(...moves.map(m => m.toPainted)))} (one frame = 16.7 ms)`);
} finally {
  await browser.close();
  await server.close();
}
