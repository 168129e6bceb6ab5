// The key picker ("Tonalidad"): the page's own listbox in place of the system's list, driven by
// keyboard and pointer, announced as a listbox, and placed where the window shows it whole.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { createRequire } from 'node:module';
import { startServer, launchBrowser, openPage, text, keyValue } from './helpers.mjs';

const AXE = await fs.readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const open = async (options = {}) => (await openPage(browser, server, { file: 'harness.html', ...options })).page;
const button = page => page.locator('#keySelect');
const list = page => page.locator('#keyList');
// The option the keyboard is on, and the key the state holds.
const active = page => page.evaluate(() => {
  const list = document.getElementById('keyList');
  const id = list.getAttribute('aria-activedescendant');
  return id && document.getElementById(id).textContent;
});
const key = page => page.evaluate(() => window.__vorn.state.key);

test('from the keyboard: arrows, Home, End and typed letters move; Enter or Space chooses; Escape and Tab close without choosing', async () => {
  const page = await open();
  const cases = [
    // [keys pressed once the list is open (opened with the first), the option then, the key chosen, focus after]
    [['Enter', 'ArrowDown', 'ArrowDown', 'Enter'], null, 2, 'keySelect'],
    [['ArrowDown', 'End', 'ArrowUp', ' '], null, 10, 'keySelect'],
    [[' ', 'Home'], 'C', null, 'keyList'],
    [['Enter', 'f'], 'F', null, 'keyList'],
    [['Enter', 'f', 'f'], 'F#', null, 'keyList'],
    [['Enter', 'g', '#'], 'G#', null, 'keyList'],
    [['Enter', 'a', 'Enter'], null, 9, 'keySelect'],
    [['Enter', 'ArrowDown', 'Escape'], null, 0, 'keySelect'],
    [['Enter', 'ArrowDown', 'Tab'], null, 0, 'tailGroup'],
  ];
  for (const [keys, option, chosen, focus] of cases) {
    const what = keys.join(' ');
    await page.evaluate(() => window.__vorn.setParam('key', 0));
    await button(page).focus();
    for (const k of keys) await page.keyboard.press(k);
    if (option !== null) {
      assert.deepEqual([await list(page).isVisible(), await active(page)], [true, option], what);
      await page.keyboard.press('Escape');
    } else {
      assert.deepEqual([await list(page).isHidden(), await key(page)], [true, chosen], what);
    }
    const focused = await page.evaluate(() => document.activeElement.id || document.activeElement.closest('[id]').id);
    assert.equal(focused, option !== null ? 'keySelect' : focus, what);
  }
});

test('announced as a listbox: the button says it opens one and whether it is open; options say which is chosen and which the keys are on', async () => {
  const page = await open();
  assert.deepEqual(await button(page).evaluate(b => [b.getAttribute('aria-haspopup'), b.getAttribute('aria-expanded'), b.textContent]),
    ['listbox', 'false', 'C']);
  await page.evaluate(() => window.__vorn.setParam('key', 4));
  await button(page).click();
  assert.equal(await button(page).getAttribute('aria-expanded'), 'true');
  assert.deepEqual(await list(page).getByRole('option').allTextContents(), ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']);
  assert.deepEqual(await list(page).locator('[aria-selected="true"]').allTextContents(), ['E']);
  assert.equal(await active(page), 'E', 'the keys start on the chosen key');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keyList');
  assert.equal(await page.getByRole('listbox', { name: 'Tonalidad' }).count(), 1);
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE });
  const { violations } = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  assert.deepEqual(violations.filter(v => ['serious', 'critical'].includes(v.impact)).map(v => v.id), []);
});

test('with the pointer: a click chooses and closes, a click outside closes; the list opens above the button when the window has no room below', async () => {
  const page = await open({ viewport: { width: 1000, height: 760 } });
  await page.evaluate(() => document.body.classList.add('in-plugin'));
  await button(page).click();
  const [shown, opener] = await Promise.all([list(page).boundingBox(), button(page).boundingBox()]);
  assert.ok(shown.y >= 0 && shown.y + shown.height <= opener.y, `above the button, in the window: ${JSON.stringify(shown)}`);
  await list(page).getByRole('option', { name: 'G', exact: true }).click();
  assert.deepEqual([await list(page).isHidden(), await key(page), await keyValue(page), await text(page, '#keySelect')], [true, 7, '7', 'G']);
  assert.equal(await text(page, '#presetName'), 'Subida Clásica *');

  await button(page).click();
  await page.locator('.brand').click();
  assert.deepEqual([await list(page).isHidden(), await key(page)], [true, 7]);

  // In a tall window it opens below, as lists do.
  await page.setViewportSize({ width: 1000, height: 1200 });
  await button(page).click();
  const [below, under] = await Promise.all([list(page).boundingBox(), button(page).boundingBox()]);
  assert.ok(below.y >= under.y + under.height, JSON.stringify(below));
});

test('Escape on an open list closes only the list, not the guide around it', async () => {
  const page = await open();
  await page.locator('#learnGuide').click();
  await button(page).click();
  await page.keyboard.press('Escape');
  assert.deepEqual([await list(page).isHidden(), await page.locator('#guide').isVisible()], [true, true]);
});
