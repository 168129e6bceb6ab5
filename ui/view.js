// The panel as the state has it: the controls after a change, the preset's name, the markup's
// texts, the choice buttons, the layer tabs and the shown layer's panel.
// Uses texts.js, model.js, page.js, controls.js and curve.js.
(() => {
  'use strict';
  const { say, TEXTS } = vorn;   // texts.js
  const { FADERS, LAYER_ORDER, LAYER_UI, LAYERS, TOGGLES, update } = vorn;   // model.js
  const { $, pluginEl } = vorn;   // page.js
  const { buildKnob, knobs, renderFader, renderKeyPicker, renderKnob } = vorn;   // controls.js
  const { drawCurve } = vorn;   // curve.js

  /* ══════════════ Rendering ══════════════ */

  const SEGMENT_KEYS = ['rateSource', 'pitchWave', 'noiseType', 'length', 'tail', 'key'];

  function renderParam(key) {
    renderKnob(key);
    renderFader(key);
    if (TOGGLES.includes(key)) {
      renderTabs();
      FADERS.forEach(f => renderFader(f.key));
      renderLayer();
    }
    if (SEGMENT_KEYS.includes(key)) renderSegments();
    drawCurve();
  }

  function renderAll() {
    Object.keys(knobs).forEach(renderKnob);
    FADERS.forEach(f => renderFader(f.key));
    renderTabs();
    renderLayer();
    renderSegments();
    renderPresetLabel();
    drawCurve();
  }

  // The button keeps its width: a long name is cut, and the whole of it is the tooltip.
  // Written only when it changes: every write repaints the header, also while the page loads.
  let shownPresetLabel = '';
  function renderPresetLabel() {
    const preset = vorn.state.preset < 0 ? null : vorn.presetList[vorn.state.preset];
    const cat = preset ? preset.cat : TEXTS.custom.category;
    const name = preset ? preset.name : TEXTS.custom.name;
    const edited = preset !== null && vorn.state.edited;
    const shown = JSON.stringify([cat, name, edited]);
    if (shown === shownPresetLabel) return;
    shownPresetLabel = shown;
    $('presetCat').textContent = cat;
    $('presetName').textContent = name;
    $('presetBtn').title = name;
    if (edited) {
      const mark = document.createElement('span');
      mark.className = 'edited';
      mark.textContent = '*';
      $('presetName').append(' ', mark);
    }
  }

  /* Texts */

  // Bold parts ("**word**") become <strong>; everything else stays plain text.
  function setRichText(el, text) {
    const parts = String(text).split(/\*\*(.+?)\*\*/);
    el.replaceChildren(...parts.map((part, i) => {
      if (i % 2 === 0) return part;
      const strong = document.createElement('strong');
      strong.textContent = part;
      return strong;
    }));
  }

  // The markup's texts and the names of the tabs and switches, for where the page runs.
  function renderTexts() {
    for (const el of document.querySelectorAll('[data-text]')) setRichText(el, say(TEXTS.page[el.dataset.text]));
    for (const el of document.querySelectorAll('[data-text-label]')) el.setAttribute('aria-label', say(TEXTS.page[el.dataset.textLabel]));
    for (const el of document.querySelectorAll('[data-text-alt]')) el.alt = say(TEXTS.page[el.dataset.textAlt]);
    $('exportBtn').textContent = say($('exportBtn').disabled ? TEXTS.status.exporting : TEXTS.status.export);
    for (const tab of pluginEl.querySelectorAll('.tab-select')) tab.textContent = TEXTS.layers[tab.dataset.layer].name;
    for (const power of pluginEl.querySelectorAll('.tab-power')) {
      power.setAttribute('aria-label', say(TEXTS.layerPower, TEXTS.layers[power.dataset.layer].name));
    }
  }

  function renderSegments() {
    for (const group of pluginEl.querySelectorAll('.seg[data-param]')) {
      const current = Math.round(vorn.state[group.dataset.param]);
      for (const button of group.children) {
        button.setAttribute('aria-pressed', String(Number(button.dataset.index) === current));
      }
    }
    renderKeyPicker();
  }

  function buildSegments(group, param, labels) {
    group.dataset.param = param;
    group.replaceChildren(...labels.map((label, index) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.index = String(index);
      button.textContent = label;
      return button;
    }));
  }

  // Only the shown layer's tab is in the Tab order; the arrow keys move between tabs.
  function renderTabs() {
    for (const tab of pluginEl.querySelectorAll('.tab-select')) {
      const active = tab.dataset.layer === vorn.state.layer;
      tab.classList.toggle('active', active);
      tab.setAttribute('aria-selected', String(active));
      tab.tabIndex = active ? 0 : -1;
    }
    for (const power of pluginEl.querySelectorAll('.tab-power')) {
      const layer = power.dataset.layer;
      power.classList.toggle('active', layer === vorn.state.layer);
      power.setAttribute('aria-pressed', String(vorn.state[LAYERS[layer].on]));
    }
    $('curveBox').setAttribute('aria-labelledby', 'tab-' + vorn.state.layer);
    $('curveTitle').textContent = TEXTS.layers[vorn.state.layer].title;
  }

  const TAB_KEYS = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

  function onTabKey(e) {
    const index = LAYER_ORDER.indexOf(vorn.state.layer);
    let next;
    if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = LAYER_ORDER.length - 1;
    else if (TAB_KEYS[e.key]) next = (index + TAB_KEYS[e.key] + LAYER_ORDER.length) % LAYER_ORDER.length;
    else return;
    e.preventDefault();
    showLayer(LAYER_ORDER[next]);
    $('tab-' + LAYER_ORDER[next]).focus();
  }

  function showLayer(layer) {
    if (!LAYERS[layer]) return;
    update({ layer });
    renderTabs();
    renderLayer();
    drawCurve();
  }

  // The panel is rebuilt only when another layer is shown; the hidden layers' knobs do not exist.
  let builtLayer = null;
  function renderLayer() {
    const box = $('layerBox');
    const ui = LAYER_UI[vorn.state.layer];
    const words = TEXTS.layers[vorn.state.layer];
    if (builtLayer !== vorn.state.layer) {
      if (builtLayer) LAYER_UI[builtLayer].knobs.forEach(key => delete knobs[key]);
      const group = document.createElement('div');
      group.className = 'group layer-group';
      group.dataset.help = ui.choice;
      const heading = document.createElement('div');
      heading.className = 'heading';
      heading.textContent = words.heading;
      const seg = document.createElement('div');
      seg.className = 'seg';
      seg.setAttribute('role', 'group');
      seg.setAttribute('aria-label', say(TEXTS.layerChoice, words.heading, words.name));
      buildSegments(seg, ui.choice, words.options);
      group.append(heading, seg);
      const row = document.createElement('div');
      row.className = 'layer-knobs';
      box.replaceChildren(group, row);
      ui.knobs.forEach(key => buildKnob(key, row));
      builtLayer = vorn.state.layer;
    }
    box.classList.toggle('dim', !vorn.state[LAYERS[vorn.state.layer].on]);
    renderSegments();
  }

  Object.assign(vorn, {
    buildSegments, onTabKey, renderAll, renderParam, renderPresetLabel, renderTexts, showLayer,
  });
})();
