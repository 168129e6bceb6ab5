// The display of a playing build: the playhead over the curve, the progress bar and the status
// texts follow the status events at most once a frame, with the latest, write only what changed
// and never draw the curve again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, openPageWithClock, nextFrame, text } from './helpers.mjs';
import { installNative, nativeOf } from './native.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const PLOT = { left: 18, right: 46, top: 14, bottom: 26 };   // the curve's margins, in CSS pixels

// The page with the stand-in native side, connected.
async function plugin() {
  const { page, errors } = await openPage(browser, server, { viewport: { width: 1000, height: 760 }, beforeLoad: p => installNative(p) });
  await page.waitForSelector('body[data-bridge="connected"]');
  await page.evaluate(() => document.fonts.ready);
  const native = nativeOf(page);
  await native.settle();
  return { page, errors, native };
}

// The same with the page's clock standing still: no frame runs until the test moves the clock.
async function pluginWithClock() {
  const opened = await openPageWithClock(server, { viewport: { width: 1000, height: 760 }, beforeLoad: p => installNative(p) });
  await opened.page.waitForSelector('body[data-bridge="connected"]');
  const native = nativeOf(opened.page);
  await native.settle();
  return { ...opened, native };
}

async function show(page, native, event) {
  await native.status(event);
  await nextFrame(page);
}

// The playhead's box relative to the curve canvas, or null when it is not shown.
const playhead = page => page.evaluate(() => {
  const line = document.getElementById('playhead');
  if (!line.checkVisibility()) return null;
  const canvas = document.getElementById('curve').getBoundingClientRect();
  const box = line.getBoundingClientRect();
  return { centre: (box.left + box.right) / 2 - canvas.left, width: box.width, top: box.top - canvas.top,
    bottom: canvas.bottom - box.bottom, plotWidth: canvas.width - 18 - 46, colour: getComputedStyle(line).backgroundColor };
});

// The progress bar as drawn: its fill as a fraction of the track, where its glow ends (the same
// fraction when it sits at the bar's end; null when no glow shows) and one pixel of the track (the
// bar fills in whole pixels).
const progressBar = page => page.evaluate(() => {
  const bar = document.getElementById('progressBar');
  const glow = document.getElementById('progressGlow');
  const track = parseFloat(getComputedStyle(bar).width);         // the bar's own width: the whole track
  const drawn = bar.getBoundingClientRect();
  return { fill: drawn.width / track, glowEnd: glow.checkVisibility() ? (glow.getBoundingClientRect().right - drawn.left) / track : null,
    pixel: 1 / track };
});

const statusTexts = async page => [await text(page, '#statusTxt'), await text(page, '#statusBars'), await text(page, '#previewBtn')];

test('while a build plays the playhead stands at the progress over the curve, follows a resize, and goes when it ends', async () => {
  const { page, errors, native } = await plugin();
  assert.equal(await playhead(page), null, 'no build, no playhead');
  let line;
  for (const progress of [0, 0.5, 1, 0.25]) {
    await show(page, native, { building: true, progress, peak: 0.5, bpm: 124 });
    line = await playhead(page);
    assert.ok(line, `shown at ${progress}`);
    assert.ok(Math.abs(line.centre - (PLOT.left + progress * line.plotWidth)) < 0.01, `at ${progress}: centre ${line.centre}`);
    assert.deepEqual([line.width, line.top, line.bottom, line.colour], [2, PLOT.top, PLOT.bottom, 'rgb(244, 240, 245)'], `at ${progress}`);
    if (progress === 1) {
      const drop = Math.round(PLOT.left + line.plotWidth) + 0.5;     // the grid's DROP line
      assert.ok(Math.abs(line.centre - drop) <= 0.5, `on the DROP line (${drop}), not at ${line.centre}`);
    }
  }

  // A narrower window: the plot is narrower and the playhead keeps its place in it.
  await page.setViewportSize({ width: 760, height: 760 });
  await nextFrame(page);
  const narrow = await playhead(page);
  assert.ok(narrow.plotWidth < line.plotWidth && Math.abs(narrow.centre - (PLOT.left + 0.25 * narrow.plotWidth)) < 0.01, JSON.stringify(narrow));

  await show(page, native, { building: false, progress: 0.25, peak: 0, bpm: 124 });
  assert.equal(await playhead(page), null, 'the build ended');
  assert.deepEqual(errors, []);
});

test('the playhead lets presses through: the end handle under it still drags while a build plays', async () => {
  const { page, native } = await plugin();
  await show(page, native, { building: true, progress: 1, peak: 0.5, bpm: 124 });
  const canvas = await page.locator('#curve').boundingBox();
  const x = canvas.x + canvas.width - PLOT.right;                  // x(1): the end handle and the playhead
  const y = n => canvas.y + PLOT.top + (1 - n) * (canvas.height - PLOT.top - PLOT.bottom);
  await page.mouse.move(x, y(1));                                    // rateEnd 6 ("1/64") is at the top
  await page.mouse.down();
  await page.mouse.move(x, y(0.5));
  await page.mouse.move(x, y(0));
  await page.mouse.up();
  await native.settle();
  assert.equal(await text(page, '#endVal'), '1/1');
  assert.ok(await playhead(page), 'still shown');
});

test('status events never draw the curve again; a change of the curve does', async () => {
  const { page, native } = await plugin();
  const snapshot = () => page.locator('#curve').evaluate(c => c.toDataURL());
  const drawn = await snapshot();
  // Every drawing of the curve starts by clearing the canvas.
  await page.evaluate(() => {
    const ctx = document.getElementById('curve').getContext('2d');
    const clear = ctx.clearRect;
    window.__curveDraws = 0;
    ctx.clearRect = function (...args) {
      window.__curveDraws++;
      return clear.apply(this, args);
    };
  });
  const draws = () => page.evaluate(() => window.__curveDraws);
  for (let i = 0; i <= 30; i++) await show(page, native, { building: true, progress: i / 30, peak: Math.random(), bpm: 124 + (i % 2) });
  assert.equal(await snapshot(), drawn, 'the canvas holds the curve alone while the build plays');
  await show(page, native, { building: false, progress: 1, peak: 0, bpm: 124 });
  assert.equal(await draws(), 0);

  await native.host('rateEnd', 3);
  assert.equal(await draws(), 1);
  assert.notEqual(await snapshot(), drawn);
});

test('the progress bar fills to the progress with its glow at its end, and is empty when no build plays', async () => {
  const { page, native } = await plugin();
  const cases = [
    // [event, fill, glow past the bar's end]
    [{ building: true, progress: 0 }, 0, false],
    [{ building: true, progress: 0.25 }, 0.25, true],
    [{ building: true, progress: 0.5 }, 0.5, true],
    [{ building: true, progress: 1 }, 1, true],
    [{ building: false, progress: 1 }, 0, false],
    [{ building: true, progress: 0.1 }, 0.1, true],
    [{ building: false, progress: 0.1 }, 0, false],             // stopped part-way
  ];
  for (const [event, fill, glow] of cases) {
    await show(page, native, { ...event, peak: 0.5, bpm: 124 });
    const bar = await progressBar(page);
    assert.ok(Math.abs(bar.fill - fill) <= bar.pixel, `${JSON.stringify(event)}: fill ${bar.fill}`);
    if (!glow) assert.equal(bar.glowEnd, null, JSON.stringify(event));
    else assert.ok(Math.abs(bar.glowEnd - bar.fill) < 1e-3, `${JSON.stringify(event)}: glow ends at ${bar.glowEnd}, the bar at ${bar.fill}`);
  }
});

test('events show at the next frame, once, with the latest; the end of a build always shows; texts are written only when they change', async () => {
  const { page, native, close } = await pluginWithClock();
  try {
    // Counts the changes made to each part of the display.
    await page.evaluate(() => {
      window.__writes = {};
      const observer = new MutationObserver(records => {
        for (const r of records) {
          const id = (r.target.id ? r.target : r.target.parentElement).id;
          window.__writes[id] = (window.__writes[id] || 0) + 1;
        }
      });
      for (const id of ['statusTxt', 'statusBars', 'previewBtn', 'bpmVal']) {
        observer.observe(document.getElementById(id), { childList: true, characterData: true, subtree: true });
      }
      for (const id of ['progressBar', 'playhead']) observer.observe(document.getElementById(id), { attributes: true });
    });
    const writes = () => page.evaluate(() => {
      const counted = { ...window.__writes };
      window.__writes = {};
      return counted;
    });
    const frame = () => page.clock.runFor(17);
    const event = (progress, building = true) => native.status({ building, progress, peak: Math.random(), bpm: 124 });

    // A burst before any frame: nothing changes until the frame, which shows the last event.
    for (const progress of [0.1, 0.2, 0.3, 0.4, 0.5]) await event(progress);
    assert.deepEqual(await writes(), {});
    assert.deepEqual(await statusTexts(page), ['LISTO', '', '▶ Escuchar']);
    await frame();
    assert.deepEqual(await statusTexts(page), ['CONSTRUYENDO…', '5 / 8 compases', '■ Parar']);
    const bar = await progressBar(page);
    assert.ok(Math.abs(bar.fill - 0.5) <= bar.pixel, `fill ${bar.fill}`);
    assert.deepEqual(await writes(), { statusTxt: 1, statusBars: 1, previewBtn: 1, progressBar: 1, playhead: 2 }, 'one write each (the playhead: shown and placed)');

    // Within one bar only the bar and the playhead move, once a frame.
    for (const progress of [0.52, 0.54, 0.56, 0.58, 0.6, 0.62]) {
      await event(progress);
      await frame();
    }
    assert.deepEqual(await writes(), { progressBar: 6, playhead: 6 });
    await event(0.63);                                  // the sixth bar begins
    await frame();
    assert.deepEqual(await writes(), { statusBars: 1, progressBar: 1, playhead: 1 });

    // The build ends inside a burst: its end shows at the next frame.
    for (const [progress, building] of [[0.7, true], [0.8, true], [0.8, false]]) await event(progress, building);
    await frame();
    assert.deepEqual(await statusTexts(page), ['LISTO', '', '▶ Escuchar']);
    assert.deepEqual([(await progressBar(page)).fill, await playhead(page)], [0, null]);

    // Events that change nothing shown write nothing, however many frames pass.
    await writes();
    for (let i = 0; i < 3; i++) {
      await event(0.8, false);
      await page.clock.runFor(1000);
    }
    assert.deepEqual(await writes(), {});
  } finally {
    await close();
  }
});

test('in a browser the simulated build moves the playhead too, and "■ Parar" takes it away', async () => {
  const { page, close } = await openPageWithClock(server, { viewport: { width: 1000, height: 760 } });
  try {
    await page.locator('#previewBtn').click();
    await page.clock.fastForward(15484 / 2);            // half of 8 bars at 124 BPM
    const line = await playhead(page);
    assert.ok(line && Math.abs(line.centre - (PLOT.left + 0.5 * line.plotWidth)) < 2, JSON.stringify(line));
    assert.ok(Math.abs((await progressBar(page)).fill - 0.5) < 0.01);
    await page.locator('#previewBtn').click();
    assert.deepEqual([await playhead(page), (await progressBar(page)).fill], [null, 0]);
  } finally {
    await close();
  }
});
