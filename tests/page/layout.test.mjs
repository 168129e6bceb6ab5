// What stays in view and in place: the toast and the guide in any window, the plug-in window's height
// around an export, the status line, the transport's rows and its take, and the curve box joined to its tab.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, openPageWithClock, text, foreignFonts, PANEL_HEIGHT } from './helpers.mjs';
import { installNative, nativeOf } from './native.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const rectOf = (page, selector) => page.locator(selector).evaluate(el => {
  const r = el.getBoundingClientRect();
  return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height };
});
const inWindow = (r, { width, height }) => r.top >= 0 && r.left >= 0 && r.bottom <= height && r.right <= width;
// The regions the guide lights up.
const litRegions = page => page.locator('.spot').evaluateAll(els => els.map(el => {
  const r = el.getBoundingClientRect();
  return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height };
}));
const apart = (a, b) => a.bottom <= b.top || b.bottom <= a.top || a.right <= b.left || b.right <= a.left;
// True when a real click at the centre of the element reaches the element itself.
const takesClicks = (page, selector) => page.locator(selector).evaluate(el => {
  const r = el.getBoundingClientRect();
  return el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
});

test('the guide\'s dialog and the region it lights up are in the window at every step, whichever button opened it, in the plug-in and in a browser (also the file opened as it is); its buttons take clicks over a toast', async () => {
  const windows = [
    // [window, mode: the page in a browser as the plug-in serves it, the file opened as it is, or in the plug-in]
    [{ width: 1000, height: 760 }, 'browser'],
    [{ width: 420, height: 900 }, 'browser'],
    [{ width: 360, height: 640 }, 'browser'],
    [{ width: 1280, height: 1000 }, 'browser'],
    [{ width: 1000, height: 760 }, 'file'],
    [{ width: 420, height: 900 }, 'file'],
    [{ width: 1000, height: 760 }, 'plug-in'],
    [{ width: 1000, height: 500 }, 'plug-in'],
  ];
  for (const [viewport, mode] of windows) {
    const where = `${viewport.width}×${viewport.height} ${mode}`;
    // The page's clock stands still, so the toast stays up for both walks through the guide.
    const { page, close } = await openPageWithClock(server, {
      viewport, plugin: mode === 'plug-in', file: mode === 'file' ? 'file.html' : '', beforeLoad: p => p.addInitScript(() => localStorage.clear()),
    });
    try {
      await page.locator('#exportBtn').click();
      assert.ok(inWindow(await rectOf(page, '#toast'), viewport), `${where}: toast ${JSON.stringify(await rectOf(page, '#toast'))}`);

      // The pill at the top opens the guide on its first click only, so it goes first.
      for (const opener of ['guideBtn', 'learnGuide']) {
        const label = `${where}, opened by ${opener}`;
        await page.locator('#' + opener).click();
        for (let step = 1; step <= 7; step++) {
          const at = `${label}, step ${step}`;
          assert.equal(await text(page, '#guideCount'), `PASO ${step} DE 7`, label);
          assert.equal(await page.locator('#toast').isVisible(), true);
          const dialog = await rectOf(page, '#guide');
          const regions = await litRegions(page);
          const lit = { top: Math.min(...regions.map(r => r.top)), bottom: Math.max(...regions.map(r => r.bottom)) };
          lit.height = lit.bottom - lit.top;
          const shapes = `dialog ${JSON.stringify(dialog)}, lit ${JSON.stringify(regions)}`;
          assert.ok(inWindow(dialog, viewport), `${at}: ${shapes}`);
          // Every region whole and clear of the dialog (beside, above or below it): always so where
          // the window has room for both.
          const clear = regions.every(r => inWindow(r, viewport) && apart(r, dialog));
          if (lit.height + dialog.height + 32 <= viewport.height) {
            assert.ok(clear, `${at}: ${shapes}`);
          } else if (regions.length === 1 && !clear) {
            // A window too short for both: the region's top edge in view, and the rest of the
            // window beside the dialog filled with the region.
            const free = dialog.top >= lit.top ? Math.min(dialog.top, viewport.height) - lit.top : Math.min(lit.bottom, viewport.height) - dialog.bottom;
            assert.ok(lit.top >= 0 && free >= viewport.height - dialog.height - 40, `${at}: ${shapes}`);
          } else if (!clear) {
            // Regions too far apart for the window: the first of them whole, clear of the dialog.
            const first = regions.reduce((a, b) => (b.top < a.top ? b : a));
            assert.ok(inWindow(first, viewport) && apart(first, dialog), `${at}: ${shapes}`);
          }
          for (const button of ['#guideClose', '#guideNext'].concat(step > 1 ? ['#guidePrev'] : [])) {
            assert.equal(await takesClicks(page, button), true, `${at}: ${button}`);
          }
          if (step === 2) {                                  // a real click on "Anterior" and back
            await page.locator('#guidePrev').click();
            assert.equal(await text(page, '#guideCount'), 'PASO 1 DE 7', label);
            await page.locator('#guideNext').click();
          }
          await page.locator('#guideNext').click();
        }
        assert.equal(await page.locator('#guide').isHidden(), true, `${label}: "Listo" closes the guide`);
      }
    } finally {
      await close();
    }
  }
});

test('the plug-in window keeps its height through an export and a build; the chip shows the file\'s own part, the tooltip the whole name', async () => {
  const { page } = await openPage(browser, server, { viewport: { width: 1000, height: 760 }, beforeLoad: p => installNative(p) });
  await page.waitForSelector('body[data-bridge="connected"]');
  const native = nativeOf(page);
  assert.deepEqual(await foreignFonts(page), []);
  await native.settle();
  const heights = async () => (await native.calls('vornResize')).map(p => p[0]);
  const asked = await heights();
  assert.deepEqual(asked, [PANEL_HEIGHT.help], 'asked once, for the panel drawn in its own fonts');

  const cases = [
    // [file name from the native side, shown in the chip]
    ['Vorn Riser - Acorde que Acelera - 128 BPM - 8 compases2.wav', 'Acorde que Acelera - 128 BPM - 8 compases2'],
    ['Vorn Riser - Sub Drop - 120 BPM - 1 compas.wav', 'Sub Drop - 120 BPM - 1 compas'],
    ['Vorn Riser - Tambor de Guerra - 95 BPM - 16 compases.wav', 'Tambor de Guerra - 95 BPM - 16 compases'],
    ['otro nombre.wav', 'otro nombre.wav'],
  ];
  for (const [name, shown] of cases) {
    await native.reply('vornExport', { ok: true, error: '', path: '/música/Vorn Riser/' + name, name });
    await page.locator('#exportBtn').click();
    await native.settle();
    assert.equal(await text(page, '#dragName'), shown);
    assert.equal(await page.locator('#dragChip').getAttribute('title'), name);
    // Tempo, bars and the folder's number are never cut; the preset name gives way first.
    const [whole, tail] = await page.locator('#dragName').evaluate(el => [el, el.lastElementChild].map(e => e.getBoundingClientRect().right));
    assert.ok(tail <= whole + 0.5, `${name}: the end of the name is cut`);
  }
  const chip = await rectOf(page, '#dragChip');
  const reveal = await rectOf(page, '#revealBtn');
  const transport = await rectOf(page, '#transport');
  assert.ok(chip.top >= transport.top && chip.bottom <= transport.bottom && Math.abs(reveal.top + reveal.height / 2 - (chip.top + chip.height / 2)) < 2,
    'chip and link share one row inside the transport');

  await native.status({ building: true, progress: 0.99, bpm: 128 });
  await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
  await native.settle();
  assert.deepEqual(await heights(), asked);
});

test('the bar count stays on one line, inside the panel, at 420, 760 and 1000 px', async () => {
  for (const [width, plugin] of [[420, false], [760, false], [1000, true]]) {
    const { page, close } = await openPageWithClock(server, { viewport: { width, height: 900 }, plugin });
    try {
      await page.locator('.seg[data-param="length"] button', { hasText: '32' }).click();
      await page.locator('#previewBtn').click();
      await page.clock.fastForward(61000);             // the last of 32 bars at 124 BPM: the longest count
      assert.equal(await text(page, '#statusBars'), '32 / 32 compases');
      const lines = await page.locator('#statusBars').evaluate(el => {
        const range = document.createRange();
        range.selectNodeContents(el);
        return new Set([...range.getClientRects()].map(r => Math.round(r.top))).size;
      });
      const bars = await rectOf(page, '#statusBars');
      const panel = await rectOf(page, '#plugin');
      assert.deepEqual([lines, bars.right <= panel.right], [1, true], `${width}px`);
    } finally {
      await close();
    }
  }
});

test('the transport\'s headings share one line and its controls one centre line', async () => {
  const { page } = await openPage(browser, server, { viewport: { width: 1000, height: 760 }, plugin: true });
  const tops = ['#lengthHeading', '#transport [data-help="key"] .heading', '#tailHeading', '#outSlot .knob-label', '#statusTxt', '#takeVal'];
  const centres = ['.seg[data-param="length"]', '#keySelect', '.seg[data-param="tail"]', '#outSlot .dial', '#outSlot .knob-val', '.progress', '#previewBtn', '#exportBtn'];
  const measure = (selectors, pick) => Promise.all(selectors.map(async s => pick(await rectOf(page, s))));
  const spread = values => Math.max(...values) - Math.min(...values);
  const headingTops = await measure(tops, r => r.top);
  const controlCentres = await measure(centres, r => (r.top + r.bottom) / 2);
  assert.ok(spread(headingTops) <= 1, JSON.stringify(headingTops));
  assert.ok(spread(controlCentres) <= 1.5, JSON.stringify(controlCentres));
  const tonalidad = await rectOf(page, '#transport [data-help="key"]');
  const final = await rectOf(page, '#transport [data-help="tail"]');
  assert.ok(final.left - tonalidad.right >= 20, 'room between "Tonalidad" and "Final"');
});

test('the take and its buttons sit whole over "Escuchar" and "Exportar WAV", clear of them and of the status, at 1000 px in the plug-in and at 760, 420 and 360 px', async () => {
  const parts = ['#takeVal', '#prevTakeBtn', '#newTakeBtn', '#previewBtn', '#exportBtn', '#statusTxt', '#statusBars', '.progress'];
  for (const [width, plugin] of [[1000, true], [760, false], [420, false], [360, false]]) {
    const where = `${width}px${plugin ? ' plug-in' : ''}`;
    const { page } = await openPage(browser, server, {
      viewport: { width, height: plugin ? 762 : 1400 },
      beforeLoad: p => (plugin ? installNative(p, { take: 999999 }) : p.addInitScript(() => localStorage.clear())),
    });
    if (plugin) {
      await page.waitForSelector('body[data-bridge="connected"]');
      const native = nativeOf(page);
      await native.settle();
      await native.status({ building: true, progress: 0.99, bpm: 128 });
    } else {
      // The longest take; "Toma anterior" in use; a build shown playing.
      await page.locator('#newTakeBtn').click();
      await page.evaluate(() => vorn.showTake({ take: 999999 }));
      await page.locator('.seg[data-param="length"] button', { hasText: '32' }).click();
      await page.locator('#previewBtn').click();
    }
    await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.deepEqual([await text(page, '#takeVal'), await page.locator('#prevTakeBtn').isEnabled(), await text(page, '#previewBtn')],
      ['Toma 999999', !plugin, '■ Parar'], where);
    const boxes = await Promise.all(parts.map(s => rectOf(page, s)));
    const panel = await rectOf(page, '#plugin');
    const clashes = [];
    boxes.forEach((a, i) => {
      if (a.left < panel.left || a.right > panel.right) clashes.push(`${parts[i]} outside the panel`);
      boxes.slice(i + 1).forEach((b, k) => { if (!apart(a, b)) clashes.push(`${parts[i]} over ${parts[i + 1 + k]}`); });
    });
    assert.deepEqual(clashes, [], where);
    assert.equal(await page.locator('#takeVal').evaluate(el => el.scrollWidth <= el.clientWidth && el.getClientRects().length === 1), true, `${where}: the take whole`);
    await page.close();
  }
});

test('hovered or lit up by the guide, the curve box keeps its square corner and stays joined to the active tab', async () => {
  const { page } = await openPage(browser, server, { viewport: { width: 1000, height: 760 }, plugin: true });
  const joined = () => page.evaluate(() => {
    const box = document.getElementById('curveBox').getBoundingClientRect();
    const tab = document.querySelector('.tab-select.active').getBoundingClientRect();
    // Just above the box's top edge, under the middle of the tab: the tab, not the box's ring.
    const above = document.elementFromPoint(tab.left + tab.width / 2, box.top - 0.5);
    return [getComputedStyle(document.getElementById('curveBox')).borderTopLeftRadius, above.classList.contains('tab-select')];
  });
  await page.locator('#curve').hover({ position: { x: 200, y: 20 } });
  assert.equal(await page.locator('#curveBox').evaluate(el => el.classList.contains('hl')), true);
  assert.deepEqual(await joined(), ['0px', true], 'hovered');
  await page.locator('.tab-select', { hasText: 'Ruido' }).click();
  await page.locator('#curve').hover({ position: { x: 200, y: 20 } });
  await page.waitForTimeout(350);
  assert.deepEqual(await joined(), ['0px', true], 'hovered, another tab');

  await page.locator('#learnGuide').click();
  for (let i = 1; i < 5; i++) await page.locator('#guideNext').click();
  assert.deepEqual(await page.locator('.spot').evaluateAll(els => els.map(el => el.id)), ['curveBox']);
  assert.deepEqual(await joined(), ['0px', true], 'lit up by the guide');
});
