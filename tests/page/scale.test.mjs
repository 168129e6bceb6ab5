// The page's size ("Tamaño"): the whole page zoomed as one, in the plug-in through the native side
// and in a browser from its preferences, with the pointer's maths and the height request unchanged.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, text, knobValue, faderValue, PANEL_HEIGHT } from './helpers.mjs';
import { installNative, nativeOf } from './native.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

// The plug-in's window at a scale: 1000 × height page pixels, times the scale.
const windowAt = (scale, height = PANEL_HEIGHT.help) => ({ width: Math.round(10 * scale), height: Math.round(height * scale / 100) });

async function plugin(scale) {
  const { page, errors } = await openPage(browser, server, { viewport: windowAt(scale), beforeLoad: p => installNative(p, { host: { scale } }) });
  await page.waitForSelector('body[data-bridge="connected"]');
  await page.evaluate(() => document.fonts.ready);
  const native = nativeOf(page);
  await native.settle();
  return { page, errors, native };
}

// A browser page whose stored preferences hold the given text when it first loads.
async function browserAt(stored, viewport = { width: 1280, height: 900 }, file = '') {
  const { page, errors } = await openPage(browser, server, {
    viewport, file,
    beforeLoad: p => p.addInitScript(s => {
      if (sessionStorage.getItem('vorn.test.stored')) return;      // a reload keeps what the page stored
      sessionStorage.setItem('vorn.test.stored', '1');
      localStorage.clear();
      if (s !== null) localStorage.setItem('vornRiser.prefs', s);
    }, stored),
  });
  await page.evaluate(() => document.fonts.ready);
  return { page, errors };
}

const zoomOf = page => page.evaluate(() => document.documentElement.style.zoom || '1');
const scaleShown = page => text(page, '#scaleBtn');
const percent = value => `${value}\u00a0%`;
async function chooseScale(page, label) {
  await page.locator('#scaleBtn').click();
  await page.locator('#scaleList').getByRole('option', { name: label, exact: true }).click();
}

test('inside the plug-in: the page opens at the window\'s scale, a choice goes through the native side, a corner drag is followed, and the height asked stays in the page\'s own pixels', async () => {
  const { page, errors, native } = await plugin(150);
  const heights = async () => (await native.calls('vornResize')).map(p => p[0]);
  assert.deepEqual([await zoomOf(page), await scaleShown(page)], ['1.5', percent(150)]);
  assert.deepEqual(await heights(), [PANEL_HEIGHT.help], 'asked for the height at 100 %, once');
  await page.locator('#guideBtn').click();                 // first click: the guide
  await page.keyboard.press('Escape');
  await page.locator('#guideBtn').click();                 // help off
  await native.settle();
  assert.deepEqual(await heights(), [PANEL_HEIGHT.help, PANEL_HEIGHT.noHelp]);
  await page.locator('#guideBtn').click();                 // help on again
  await native.settle();

  // The native side sizes its window to the scale it applied; the stand-in's window is the test's.
  const followed = async () => {
    await native.settle();
    await page.setViewportSize(windowAt(await native.scale(), (await heights()).at(-1)));
    await native.settle();
  };
  assert.deepEqual((await page.locator('#scaleList').evaluate(l => l.hidden)), true);
  await chooseScale(page, percent(75));
  await followed();
  assert.deepEqual(await native.calls('vornSetScale'), [[75]]);
  assert.deepEqual([await zoomOf(page), await scaleShown(page), await native.scale()], ['0.75', percent(75), 75]);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'scaleBtn');

  // The native side has the last word on the scale it applied.
  await native.reply('vornSetScale', { scale: 120 });
  await chooseScale(page, percent(200));
  await followed();
  assert.deepEqual([await zoomOf(page), await scaleShown(page)], ['1.2', percent(120)]);

  // A corner drag: the new size shows as its own percent, listed with the others while it lasts.
  await native.resized(93);
  await followed();
  assert.deepEqual([await zoomOf(page), await scaleShown(page)], ['0.93', percent(93)]);
  await page.locator('#scaleBtn').click();
  assert.deepEqual(await page.locator('#scaleList [role="option"]').allTextContents(),
    [75, 90, 93, 100, 125, 150, 200].map(percent));
  assert.equal(await page.locator('#scaleList [aria-selected="true"]').textContent(), percent(93));
  await page.keyboard.press('Escape');

  // A failed change keeps the size and says so.
  await native.reply('vornSetScale', null);
  await chooseScale(page, percent(100));
  await native.settle();
  assert.deepEqual([await zoomOf(page), await scaleShown(page), await text(page, '#toast')],
    ['0.93', percent(93), 'No se pudo cambiar el tamaño. Vuelve a intentarlo.']);
  assert.deepEqual(errors.filter(e => !e.startsWith('Vorn Riser: no se pudo cambiar el tamaño')), []);

  // Every height asked is the page's own, within a few pixels of the height at 100 % (lines and
  // borders round to the window's pixels), and holds the whole panel as drawn.
  const asked = await heights();
  assert.ok(asked.every(h => h >= PANEL_HEIGHT.noHelp && h <= PANEL_HEIGHT.help + 4), JSON.stringify(asked));
  const drawn = await page.locator('#plugin').evaluate(el => el.getBoundingClientRect().height);
  assert.ok(asked.at(-1) * 0.93 >= drawn - 0.5, `${asked.at(-1)} px at 93 % for a panel ${drawn} px high`);
});

test('at 75 % the whole editor with help on fits in 700 px; at every size the page keeps its 100 % layout', async () => {
  const measure = page => page.evaluate(() => {
    const zoom = Number(document.documentElement.style.zoom || 1);
    const rect = el => el.getBoundingClientRect();
    const panel = rect(document.getElementById('plugin'));
    // Positions inside the panel in the page's own pixels (Chromium gives boxes in window pixels).
    const inPanel = ['mixBox', 'layerBox', 'transport', 'learn', 'exportBtn', 'footerName'].map(id => {
      const r = rect(document.getElementById(id));
      return [id, Math.round((r.left - panel.left) / zoom), Math.round((r.top - panel.top) / zoom)];
    });
    return { height: panel.height, inPanel, narrow: document.documentElement.classList.contains('narrow') };
  });
  const { page: atFull } = await plugin(100);
  const full = await measure(atFull);
  for (const scale of [75, 150]) {
    const { page } = await plugin(scale);
    const shown = await measure(page);
    assert.equal(shown.narrow, false, `${scale} %`);
    for (const [i, [id, x, y]] of shown.inPanel.entries()) {
      const [, fx, fy] = full.inPanel[i];
      assert.ok(Math.abs(x - fx) <= 3 && Math.abs(y - fy) <= 4, `${scale} %: ${id} at ${x},${y}, at 100 % ${fx},${fy}`);
    }
    if (scale === 75) assert.ok(shown.height <= 700 && shown.height <= windowAt(75).height + 1, `${shown.height} px high at 75 %`);
    await page.close();
  }
});

test('in a browser the size is chosen from the picker, kept in the preferences and held to 50–200 %', async () => {
  const { page } = await browserAt(null);
  await chooseScale(page, percent(125));
  assert.deepEqual([await zoomOf(page), await scaleShown(page)], ['1.25', percent(125)]);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('vornRiser.prefs'))), { scale: 125 });
  await page.reload();
  assert.deepEqual([await zoomOf(page), await scaleShown(page)], ['1.25', percent(125)]);
  await page.close();

  const cases = [
    // [stored preferences, zoom, shown]
    ['{"scale":93}', '0.93', percent(93)],
    ['{"scale":400}', '2', percent(200)],
    ['{"scale":10}', '0.5', percent(50)],
    ['{"scale":"150"}', '1', percent(100)],
    ['{"scale":null}', '1', percent(100)],
    ['no json', '1', percent(100)],
  ];
  for (const [stored, zoom, shown] of cases) {
    const opened = await browserAt(stored);
    assert.deepEqual([await zoomOf(opened.page), await scaleShown(opened.page)], [zoom, shown], stored);
    assert.deepEqual(opened.errors, [], stored);
    await opened.page.close();
  }
});

test('at 75 % and 150 % a knob, a fader and a curve handle dragged by the same page distance give the values they give at 100 %', async () => {
  const results = {};
  for (const scale of [100, 75, 150]) {
    const { page } = await browserAt(JSON.stringify({ scale }), { width: 1600, height: 1400 }, 'harness.html');
    const k = scale / 100;
    const drag = async ([x, y], [dx, dy]) => {
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx * k / 2, y + dy * k / 2);
      await page.mouse.move(x + dx * k, y + dy * k);
      await page.mouse.up();
    };
    const centre = async selector => {
      const box = await page.locator(selector).boundingBox();
      return [box.x + box.width / 2, box.y + box.height / 2];
    };
    await drag(await centre('[data-knob="rise"] .dial'), [0, -36]);             // 36 page px up: +0.2
    await drag(await centre('[data-knob="rateStart"] .dial'), [0, -60]);        // two steps
    const track = await page.locator('.fader[data-help="mixPitch"] .fader-track').boundingBox();
    // A quarter of the way down the track's travel (8 page px insets at both ends).
    await page.mouse.click(track.x + track.width / 2, track.y + (8 + (track.height / k - 16) / 4) * k);
    // The curve's end handle (rateEnd 6, the top) down to the middle of the plot.
    const curve = await page.locator('#curve').boundingBox();
    const plot = { x: 18, y: 14, w: curve.width / k - 64, h: curve.height / k - 40 };
    const end = [curve.x + (plot.x + plot.w) * k, curve.y + plot.y * k];
    await drag(end, [0, plot.h / 2]);
    results[scale] = [await knobValue(page, 'rise'), await knobValue(page, 'rateStart'), await faderValue(page, 'mixPitch'),
      await page.evaluate(() => window.__vorn.state.rateEnd)];
    await page.close();
  }
  assert.deepEqual(results[100], ['80%', '1/16', '75%', 3]);
  assert.deepEqual(results[75], results[100], '75 %');
  assert.deepEqual(results[150], results[100], '150 %');
});

test('at 75 % and 150 % the guide shows each step\'s dialog and lit regions in the window and apart, in the plug-in and in a scrolling browser; hovering still explains', async () => {
  const places = [
    // [where, open the page]
    ['plug-in at 75 %', () => plugin(75), windowAt(75)],
    ['plug-in at 150 %', () => plugin(150), windowAt(150)],
    ['browser at 150 %', () => browserAt('{"scale":150}', { width: 1280, height: 900 }), { width: 1280, height: 900 }],
    ['the file itself at 150 %', () => browserAt('{"scale":150}', { width: 1280, height: 900 }, 'file.html'), { width: 1280, height: 900 }],
  ];
  for (const [where, opened, view] of places) {
    const { page } = await opened();
    const boxes = selector => page.locator(selector).evaluateAll(els => els.map(el => {
      const r = el.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
    }));
    const inView = r => r.top >= -0.5 && r.left >= -0.5 && r.bottom <= view.height + 0.5 && r.right <= view.width + 0.5;
    const apart = (a, b) => a.bottom <= b.top || b.bottom <= a.top || a.right <= b.left || b.right <= a.left;

    await page.locator('[data-knob="rateDecay"] .dial').hover();
    assert.equal(await text(page, '#learnKey'), 'Largo del golpe', where);

    await page.locator('#learnGuide').click();
    for (let step = 1; step <= 7; step++) {
      const [dialog] = await boxes('#guide');
      const lit = await boxes('.spot');
      const shapes = `${where}, step ${step}: ${JSON.stringify({ dialog, lit })}`;
      assert.ok(inView(dialog), shapes);
      // Every region whole and clear of the dialog, or, where the window is too short for them
      // all, the first of them from its top edge.
      const first = lit.reduce((a, b) => (b.top < a.top ? b : a));
      assert.ok(lit.every(r => inView(r) && apart(r, dialog)) || (first.top >= -0.5 && apart(first, dialog)), shapes);
      await page.locator('#guideNext').click();
    }
    assert.equal(await page.locator('#guide').isHidden(), true, where);
    await page.close();
  }
});
