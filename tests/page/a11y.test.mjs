// Accessibility: an axe-core audit in both modes (at rest, with the preset browser and with the
// guide open), the accessible names of the controls, and the page driven from the keyboard alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { createRequire } from 'node:module';
import { startServer, launchBrowser, openPage, text } from './helpers.mjs';

const AXE = await fs.readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const open = (options = {}) => openPage(browser, server, { ...options, beforeLoad: p => p.addInitScript(() => localStorage.clear()) });
const focused = page => page.evaluate(() => {
  const el = document.activeElement;
  return el.id || el.getAttribute('aria-label') || el.textContent.trim();
});

async function seriousViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE });
  const { violations } = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return violations.filter(v => v.impact === 'serious' || v.impact === 'critical')
    .map(v => `${v.id}: ${v.nodes.map(n => n.target.join(' ')).join(', ')}`);
}

test('axe finds nothing serious or critical, in both modes, at rest, with the preset browser and with the guide open', async () => {
  for (const [viewport, plugin] of [[{ width: 1000, height: 760 }, true], [{ width: 1280, height: 900 }, false], [{ width: 420, height: 900 }, false]]) {
    const { page } = await open({ viewport, plugin });
    const where = `${viewport.width}px${plugin ? ' plug-in' : ''}`;
    assert.deepEqual(await seriousViolations(page), [], `${where}, at rest`);
    await page.locator('#presetBtn').click();
    assert.deepEqual(await seriousViolations(page), [], `${where}, preset browser`);
    await page.keyboard.press('Escape');
    await page.locator('#guideBtn').click();
    assert.deepEqual(await seriousViolations(page), [], `${where}, guide`);
    await page.close();
  }
});

test('accessible names: knobs say their layer, faders their mix, segment controls are named groups, the curve an image', async () => {
  const { page } = await open();
  const cases = [
    // [tab, role, exact names that must each be there once]
    ['Golpes', 'slider', ['Inicio de Golpes', 'Final de Golpes', 'Curva de Golpes', 'Largo de Golpes', 'Brillo de Golpes']],
    ['Tono', 'slider', ['Inicio de Tono', 'Final de Tono', 'Curva de Tono', 'Ancho de Tono', 'Filtro de Tono']],
    ['Ruido', 'slider', ['Inicio de Ruido', 'Final de Ruido', 'Curva de Ruido', 'Resonancia de Ruido', 'Ancho de Ruido']],
    ['Ruido', 'slider', ['Subida', 'Reverb', 'Salida', 'Mezcla Golpes', 'Mezcla Tono', 'Mezcla Ruido']],
    ['Golpes', 'group', ['Sonido de Golpes', 'Largo (compases)', 'Final']],
    ['Tono', 'group', ['Onda de Tono']],
    ['Ruido', 'group', ['Filtro de Ruido']],
    ['Ruido', 'img', ['Curva de la capa: arrastra los puntos']],
    ['Ruido', 'button', ['Tonalidad C', 'Tamaño 100\u00a0%', 'Otra toma', 'Toma anterior']],
    ['Ruido', 'group', ['Toma 1']],
  ];
  for (const [tab, role, names] of cases) {
    await page.getByRole('tab', { name: tab }).click();
    for (const name of names) assert.equal(await page.getByRole(role, { name, exact: true }).count(), 1, `${role} "${name}"`);
  }
  assert.deepEqual(await page.getByRole('slider').count(), 11, 'the shown layer\'s five knobs and the six others');
  const lengths = page.getByRole('group', { name: 'Largo (compases)', exact: true });
  assert.deepEqual(await lengths.getByRole('button').allTextContents(), ['1', '2', '4', '8', '16', '32']);

  // The tab list holds the three tabs and nothing else; the on/off buttons are beside it.
  const tablist = page.getByRole('tablist', { name: 'Capas' });
  assert.deepEqual(await tablist.getByRole('tab').allTextContents(), ['Golpes', 'Tono', 'Ruido']);
  assert.equal(await tablist.getByRole('button').count(), 0);
  assert.equal(await page.getByRole('button', { name: /^Prender o apagar / }).count(), 3);
  assert.equal(await page.getByRole('tabpanel', { name: 'Ruido' }).count(), 1, 'the curve box is named by the shown tab');
});

test('Tab reaches every control once, top to bottom; the shown layer\'s tab stands for the tab list', async () => {
  const { page } = await open();
  const expected = [
    'guideBtn', 'prevPreset', 'presetBtn', 'nextPreset', 'tab-rate',
    'Prender o apagar Golpes', 'Prender o apagar Tono', 'Prender o apagar Ruido',
    'Mezcla Golpes', 'Mezcla Tono', 'Mezcla Ruido', 'Subida', 'Reverb',
    'Redoble', 'Clap', 'Hi-hat', 'Kick', 'Acorde',
    'Inicio de Golpes', 'Final de Golpes', 'Curva de Golpes', 'Largo de Golpes', 'Brillo de Golpes',
    '1', '2', '4', '8', '16', '32', 'keySelect', 'Cola larga', 'Corte seco', 'Salida',
    'newTakeBtn', 'previewBtn', 'exportBtn', 'learnGuide', 'scaleBtn',
  ];
  const reached = [];
  for (let i = 0; i < expected.length; i++) {
    await page.keyboard.press('Tab');
    reached.push(await focused(page));
  }
  assert.deepEqual(reached, expected);
});

test('arrow keys, Home and End move between the tabs and show their layer', async () => {
  const { page } = await open();
  await page.getByRole('tab', { name: 'Golpes' }).focus();
  const cases = [
    // [key, focused and selected tab, curve title]
    ['ArrowRight', 'tab-pitch', 'Curva de tono'],
    ['ArrowRight', 'tab-noise', 'Barrido del filtro'],
    ['ArrowRight', 'tab-rate', 'Curva de aceleración'],
    ['ArrowLeft', 'tab-noise', 'Barrido del filtro'],
    ['Home', 'tab-rate', 'Curva de aceleración'],
    ['End', 'tab-noise', 'Barrido del filtro'],
    ['Enter', 'tab-noise', 'Barrido del filtro'],
  ];
  for (const [key, tab, title] of cases) {
    await page.keyboard.press(key);
    const selected = await page.locator('[role="tab"][aria-selected="true"]').getAttribute('id');
    const tabbable = await page.locator('[role="tab"][tabindex="0"]').getAttribute('id');
    assert.deepEqual([await focused(page), selected, tabbable, await text(page, '#curveTitle')], [tab, tab, tab, title], key);
  }
});

test('the preset browser from the keyboard: focus goes in, a choice or Escape brings it back to the preset button', async () => {
  const { page } = await open();
  await page.locator('#presetBtn').focus();
  await page.keyboard.press('Enter');
  assert.equal(await focused(page), 'Subida Clásica', 'the current preset has the focus');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');                       // "Despegue"
  assert.deepEqual([await page.locator('#presetMenu').isHidden(), await focused(page), await text(page, '#presetName')],
    [true, 'presetBtn', 'Despegue']);
  await page.keyboard.press('Enter');
  assert.equal(await focused(page), 'Despegue');
  await page.keyboard.press('Escape');
  assert.deepEqual([await page.locator('#presetMenu').isHidden(), await focused(page)], [true, 'presetBtn']);
});

test('the guide keeps the focus inside while open and gives it back to what opened it', async () => {
  const { page } = await open();
  for (const opener of ['learnGuide', 'guideBtn']) {
    await page.locator('#' + opener).focus();
    await page.keyboard.press('Enter');
    assert.equal(await focused(page), 'guideNext', opener);
    const order = [];
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Tab');
      order.push(await focused(page));
    }
    assert.deepEqual(order, ['guideClose', 'guideNext', 'guideClose'], 'step 1: "Anterior" is disabled');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'guideNext');
    await page.keyboard.press('Enter');                     // step 2: all three buttons take part
    for (const [key, next] of [['Tab', 'guideClose'], ['Tab', 'guidePrev'], ['Tab', 'guideNext'], ['Shift+Tab', 'guidePrev']]) {
      await page.keyboard.press(key);
      assert.equal(await focused(page), next, key);
    }
    await page.keyboard.press('Escape');
    assert.deepEqual([await page.locator('#guide').isHidden(), await focused(page)], [true, opener]);
  }
});

test('inside the plug-in Tab goes round the page\'s controls, every stop visible; in a browser it leaves the page as usual', async () => {
  const { page } = await open({ viewport: { width: 1000, height: 760 }, plugin: true });
  const stop = () => page.evaluate(() => {
    const el = document.activeElement;
    return { id: el.id || el.getAttribute('aria-label') || el.textContent.trim(), shown: el !== document.body && el.getClientRects().length > 0 };
  });
  await page.locator('#scaleBtn').focus();                      // the last control
  const round = [];
  for (const key of ['Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    round.push(await stop());
  }
  assert.deepEqual(round, [{ id: 'guideBtn', shown: true }, { id: 'scaleBtn', shown: true }, { id: 'learnGuide', shown: true }]);
  // Every stop of a whole round is a visible control.
  const seen = [];
  for (let i = 0; i < 60; i++) {
    await page.keyboard.press('Tab');
    const { id, shown } = await stop();
    assert.ok(shown, `stop ${i + 1} after ${seen.at(-1)} shows nothing`);
    seen.push(id);
    if (id === 'scaleBtn') break;
  }
  assert.equal(seen.at(-1), 'scaleBtn');

  const inBrowser = await open();
  await inBrowser.page.locator('#scaleBtn').focus();
  await inBrowser.page.keyboard.press('Tab');
  assert.notEqual(await inBrowser.page.evaluate(() => document.activeElement.id), 'guideBtn');
});
