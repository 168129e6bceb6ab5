// Wiring and start-up: the listeners of the markup, the first drawing, and the link to the plug-in.
// Uses every script before it.
(() => {
  'use strict';
  const { say, TEXTS } = vorn;   // texts.js
  const { FADERS, KEYS, LENGTHS, loadPreset, setParam, setToggle, stepPreset } = vorn;   // model.js
  const { $, applyScale, chooseScale, fitLayout, pluginEl, renderScale, SCALES } = vorn;   // page.js
  const {
    closeGuide, cycleTab, focusLearn, guideOpen, hoverHelp, onGuideButton, openGuide, placeGuide, renderHelp,
    renderLearn, setHighlight, stepGuide, trapGuideFocus,
  } = vorn;   // help.js
  const { buildFader, buildKnob, isTab, makePicker, pickers } = vorn;   // controls.js
  const { buildSegments, onTabKey, renderAll, renderTexts, showLayer } = vorn;   // view.js
  const {
    applyPrefs, connectionFailed, connectPlugin, loadBrowserPrefs, loadFonts, requestResize,
  } = vorn;   // bridge.js
  const {
    dragExport, exportWav, newTake, previousTake, renderStatus, renderTake, revealExport, togglePreview,
  } = vorn;   // transport.js
  const { loadBrowserPresets } = vorn;   // stores.js
  const {
    closeMenu, closePresetForm, FORM_OPENERS, onPresetNameInput, openMenu, openPresetForm, submitPresetForm,
    toggleKeepKeyOut,
  } = vorn;   // presets.js

  /* ══════════════ Wiring ══════════════ */

  pluginEl.addEventListener('click', e => {
    const segment = e.target.closest('.seg[data-param] > button');
    if (segment) {
      setParam(segment.parentElement.dataset.param, Number(segment.dataset.index));
      return;
    }
    const power = e.target.closest('.tab-power');
    if (power) {
      const key = power.dataset.toggle;
      setToggle(key, !vorn.state[key]);
      return;
    }
    const tabSelect = e.target.closest('.tab-select');
    if (tabSelect) showLayer(tabSelect.dataset.layer);
  });
  pluginEl.querySelector('.tablist').addEventListener('keydown', onTabKey);

  makePicker({
    button: $('keySelect'), list: $('keyList'),
    choices: () => KEYS.map((label, value) => ({ value, label })),
    current: () => Math.round(vorn.state.key),
    choose: value => setParam('key', value),
  });
  // A size the host's window was dragged to is listed with the others while it is the size.
  makePicker({
    button: $('scaleBtn'), list: $('scaleList'),
    choices: () => [...new Set([...SCALES, vorn.scale])].sort((a, b) => a - b).map(value => ({ value, label: say(TEXTS.scaleValue, value) })),
    current: () => vorn.scale,
    choose: chooseScale,
  });
  $('prevPreset').addEventListener('click', () => stepPreset(-1));
  $('nextPreset').addEventListener('click', () => stepPreset(1));
  $('presetBtn').addEventListener('click', () => ($('presetMenu').hidden ? openMenu() : closeMenu()));
  $('presetMenu').addEventListener('click', e => {
    const item = e.target.closest('button[data-preset]');
    if (!item) return;
    closeMenu();                 // first, while the chosen button still holds the focus
    loadPreset(Number(item.dataset.preset));
  });
  $('keepKeyOut').addEventListener('click', toggleKeepKeyOut);
  for (const [mode, id] of Object.entries(FORM_OPENERS)) $(id).addEventListener('click', () => openPresetForm(mode));
  $('presetForm').addEventListener('submit', e => {
    e.preventDefault();
    submitPresetForm();
  });
  $('presetFormCancel').addEventListener('click', () => closePresetForm());
  $('presetNameInput').addEventListener('input', onPresetNameInput);
  document.addEventListener('click', e => {
    for (const { button, list, close } of pickers) {
      if (!button.contains(e.target) && !list.contains(e.target)) close({ refocus: false });
    }
    if ($('presetMenu').hidden) return;
    if ($('preset').contains(e.target) || $('presetMenu').contains(e.target)) return;
    closeMenu();
  });
  document.addEventListener('keydown', e => {
    if (isTab(e) && guideOpen()) trapGuideFocus(e);
    else if (isTab(e) && document.body.classList.contains('in-plugin')) cycleTab(e);
    if (e.key !== 'Escape') return;
    // With the name form open, Escape only takes the form away.
    if (vorn.presetForm) {
      closePresetForm();
      return;
    }
    closeMenu();
    if (guideOpen()) closeGuide();
  });
  window.addEventListener('resize', () => {
    fitLayout();
    if (guideOpen()) placeGuide();
  });

  $('previewBtn').addEventListener('click', togglePreview);
  $('newTakeBtn').addEventListener('click', newTake);
  $('prevTakeBtn').addEventListener('click', previousTake);
  $('exportBtn').addEventListener('click', exportWav);
  $('dragChip').addEventListener('mousedown', dragExport);
  $('revealBtn').addEventListener('click', revealExport);

  $('guideBtn').addEventListener('click', onGuideButton);
  $('guideAgain').addEventListener('click', openGuide);
  $('learnGuide').addEventListener('click', openGuide);
  $('guideClose').addEventListener('click', closeGuide);
  $('guidePrev').addEventListener('click', () => stepGuide(-1));
  $('guideNext').addEventListener('click', () => stepGuide(1));

  pluginEl.addEventListener('pointerover', e => {
    if (!vorn.state.help || guideOpen()) return;
    const target = e.target.closest('[data-help]');
    hoverHelp(target && pluginEl.contains(target) ? target : null);
  });
  pluginEl.addEventListener('pointerleave', () => {
    setHighlight(null);
    if (vorn.state.help) focusLearn('intro');
  });
  // A control reached from the keyboard is explained as the pointer's is, at once.
  pluginEl.addEventListener('focusin', e => {
    if (guideOpen() || !e.target.matches(':focus-visible')) return;
    const target = e.target.closest('[data-help]');
    if (!target || !pluginEl.contains(target)) return;
    if (vorn.state.help) setHighlight(target);
    focusLearn(target.dataset.help);
  });

  // The panel changes height when help is switched or another layer is shown, also while the guide is open.
  new ResizeObserver(() => {
    requestResize();
    if (guideOpen()) placeGuide();
  }).observe(pluginEl);

  /* ══════════════ Start-up ══════════════ */

  renderTexts();
  fitLayout();
  FADERS.forEach(f => buildFader(f, $('faders')));
  buildSegments(pluginEl.querySelector('.seg[data-param="length"]'), 'length', LENGTHS.map(String));
  buildSegments(pluginEl.querySelector('.seg[data-param="tail"]'), 'tail', TEXTS.tails);

  buildKnob('rise', $('mixKnobs'));
  buildKnob('reverb', $('mixKnobs'));
  buildKnob('out', $('outSlot'));

  window.addEventListener('error', e => console.error('Vorn Riser:', e.message, e.lineno));

  renderAll();
  renderLearn();
  renderHelp();
  renderStatus();
  renderTake();
  renderScale();
  loadFonts();

  if (!window.__JUCE__) {
    const prefs = loadBrowserPrefs();
    applyPrefs(prefs);
    applyScale(prefs.scale);
    loadBrowserPresets();
  }
  connectPlugin().catch(connectionFailed);
})();
