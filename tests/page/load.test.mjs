// Loading the page in both display modes, its fonts, scope, narrow layouts and reduced motion.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, foreignFonts, nextFrame, PANEL_HEIGHT } from './helpers.mjs';

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const style = (page, selector, prop) => page.locator(selector).first().evaluate((el, p) => getComputedStyle(el)[p], prop);

test('loads without console errors in browser mode and in plug-in mode', async () => {
  for (const [viewport, plugin] of [[{ width: 1280, height: 900 }, false], [{ width: 1000, height: 760 }, true], [{ width: 400, height: 800 }, false]]) {
    const { page, errors } = await openPage(browser, server, { viewport, plugin });
    await page.locator('.tab-select', { hasText: 'Ruido' }).click();
    await page.locator('#presetBtn').click();
    await page.waitForTimeout(200);
    assert.deepEqual(errors, [], `${viewport.width}px${plugin ? ' plug-in' : ''}`);
    await page.close();
  }
});

test('the document is Spanish and titled "Vorn Riser", in standards mode once the doctype line is in front', async () => {
  const { page } = await openPage(browser, server);
  assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.title, document.compatMode, document.characterSet]),
    ['es', 'Vorn Riser', 'CSS1Compat', 'UTF-8']);
});

test('the script leaves nothing in the window\'s global scope', async () => {
  const { page } = await openPage(browser, server);
  const leaked = await page.evaluate(() => {
    const frame = document.createElement('iframe');
    document.body.append(frame);
    const blank = new Set(Object.getOwnPropertyNames(frame.contentWindow));
    return Object.getOwnPropertyNames(window).filter(name => !blank.has(name) && !/^\d+$/.test(name));  // 0 = the frame
  });
  assert.deepEqual(leaked, []);
});

test('the page\'s own Poppins files load, also under the name "Poppins Local"', async () => {
  const { page } = await openPage(browser, server);
  const loaded = await page.evaluate(async () => {
    await document.fonts.ready;
    return Promise.all(['400', '600', '800'].map(async w => (await document.fonts.load(`${w} 12px "Poppins Local"`)).length > 0));
  });
  assert.deepEqual(loaded, [true, true, true]);
});

test('every text, the curve\'s labels too, is drawn in the page\'s own fonts, and the page fetches nothing from elsewhere', async () => {
  for (const [viewport, plugin] of [[{ width: 1280, height: 900 }, false], [{ width: 1000, height: 760 }, true], [{ width: 360, height: 640 }, false]]) {
    const where = `${viewport.width}px${plugin ? ' plug-in' : ''}`;
    const requests = [];
    const { page } = await openPage(browser, server, { viewport, plugin, beforeLoad: p => p.on('request', r => requests.push(r.url())) });
    await page.locator('#presetBtn').click();                 // the preset browser's texts as well
    assert.deepEqual(await foreignFonts(page), [], where);
    assert.deepEqual(requests.filter(url => !url.startsWith(server.url) && !url.startsWith('data:')), [], where);

    // The curve was first drawn before its font was in; drawn again now, it must look the same.
    await page.keyboard.press('Escape');
    const drawn = await page.locator('#curve').evaluate(c => c.toDataURL());
    await page.locator('.tab-select', { hasText: 'Tono' }).click();
    await page.locator('.tab-select', { hasText: 'Golpes' }).click();
    assert.ok(await page.locator('#curve').evaluate(c => c.toDataURL()) === drawn, `${where}: the curve's labels changed face`);
    await page.close();
  }
});

test('plug-in mode: no margins, no header, no frame, and the panel is as high on every machine', async () => {
  const { page } = await openPage(browser, server, { viewport: { width: 1000, height: 760 }, plugin: true });
  await page.locator('#presetBtn').click();
  assert.equal(await style(page, '#presetMenu', 'top'), '66px');
  await page.keyboard.press('Escape');
  assert.equal(await style(page, 'body', 'paddingTop'), '0px');
  assert.equal(await style(page, 'body', 'overflow'), 'hidden');
  assert.equal(await page.locator('.brief').isHidden(), true);
  assert.equal(await style(page, '#plugin', 'borderTopWidth'), '0px');
  assert.equal(await style(page, '#plugin', 'borderTopLeftRadius'), '0px');
  // Drawn in the page's own fonts only, so the height does not depend on the machine's fonts.
  assert.deepEqual(await foreignFonts(page), []);
  const box = await page.locator('#plugin').boundingBox();
  assert.equal(box.width, 1000);
  assert.equal(Math.ceil(box.height), PANEL_HEIGHT.help, `panel is ${box.height} px high`);
});

test('narrow layouts switch at 760 px and 420 px', async () => {
  const cases = [
    // [width, main columns, preset browser columns, learn columns, preset button's width]
    [1280, 2, 4, 3, '210px'],
    [761, 2, 4, 3, '210px'],
    [760, 1, 2, 3, '210px'],
    [421, 1, 2, 3, '210px'],
    [420, 1, 2, 1, '150px'],
  ];
  const { page } = await openPage(browser, server);
  const columns = sel => page.locator(sel).evaluate(el => getComputedStyle(el).gridTemplateColumns.split(' ').length);
  for (const [width, main, menu, learn, minWidth] of cases) {
    await page.setViewportSize({ width, height: 900 });
    await nextFrame(page);                                   // the page follows its new width
    if (await page.locator('#presetMenu').isVisible()) await page.locator('#presetBtn').click();
    await page.locator('#presetBtn').click();
    assert.deepEqual([await columns('.main'), await columns('#presetMenu'), await columns('#learn'), await style(page, '#presetBtn', 'width')],
      [main, menu, learn, minWidth], `${width}px`);
  }
  const menuTop = await page.locator('#presetMenu').evaluate(m => m.getBoundingClientRect().top);
  const stepperBottom = await page.locator('#preset').evaluate(s => s.getBoundingClientRect().bottom);
  assert.ok(menuTop > stepperBottom, 'at 420 px the wrapped top bar stays visible above the preset browser');
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.equal(overflow, 0, 'no sideways scrolling at 420 px');
});

test('reduced motion turns transitions off', async () => {
  const { page } = await openPage(browser, server);
  assert.notEqual(await style(page, '#guideBtn', 'transitionDuration'), '0s');
  await page.emulateMedia({ reducedMotion: 'reduce' });
  assert.equal(await style(page, '#guideBtn', 'transitionDuration'), '0s');
  assert.equal(await style(page, '.fader', 'transitionDuration'), '0s');
});
