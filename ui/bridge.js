// The bridge to the plug-in: JUCE's frontend library, the native functions, the parameters and the
// host's events, the page's fonts, the preferences and the window's height.
// Uses texts.js, model.js, page.js, help.js, curve.js and view.js; through vorn, transport.js,
// stores.js and presets.js.
(() => {
  'use strict';
  const { FORMAT_NAMES, say, TEXTS } = vorn;   // texts.js
  const {
    chooseHostProgram, clamp, INTEGER, PARAM_IDS, RANGES, setParam, setToggle, syncPresetFromHost, TOGGLES, update,
  } = vorn;   // model.js
  const { applyScale, fitLayout, neededHeight, onScale, showToast } = vorn;   // page.js
  const { guideOpen, renderGuide, renderHelp, renderLearn } = vorn;   // help.js
  const { drawCurve } = vorn;   // curve.js
  const { renderTexts } = vorn;   // view.js

  /* ══════════════ Bridge to the plug-in ══════════════ */
  // Inside the plug-in, JUCE's frontend library links every parameter to a relay of the same ID
  // and carries the native functions. In a plain browser nothing answers: the page is a silent
  // demonstration with a simulated progress display and preferences in local storage.

  const bridge = { live: false, sliders: {}, toggles: {}, native: {} };
  const NATIVE_FUNCTIONS = Object.freeze({
    resize: 'vornResize', getPrefs: 'vornGetPrefs', setPref: 'vornSetPref', preview: 'vornPreview',
    exportWav: 'vornExport', drag: 'vornDrag', reveal: 'vornReveal',
    listPresets: 'vornListPresets', savePreset: 'vornSavePreset', renamePreset: 'vornRenamePreset', deletePreset: 'vornDeletePreset',
    getHost: 'vornGetHost', setScale: 'vornSetScale', getTake: 'vornGetTake', setTake: 'vornSetTake',
  });
  const PREFS_KEY = 'vornRiser.prefs';
  // Every face the page draws with. The files come with the page; should one not load within the
  // time the browser would keep text invisible for it, the page goes on without it.
  const PAGE_FONTS = Object.freeze(['400 12px Poppins', '600 12px Poppins', '700 12px Poppins',
    '400 12px "JetBrains Mono"', '600 12px "JetBrains Mono"']);
  const FONT_WAIT_MS = 3000;
  let fontsLoaded = false;
  // Inside the plug-in the first height request also waits for the scale the window opened at.
  let hostKnown = false;
  // How long a native call may go unanswered. The export renders the whole build before it answers:
  // the longest, 32 bars at 30 BPM and the tail, is about 12.5 million frames, minutes on a slow machine.
  const NATIVE_TIMEOUT_MS = 10000;
  const EXPORT_TIMEOUT_MS = 300000;
  let lastHeight = 0;       // the last height asked of the plug-in window

  class NativeTimeout extends Error {}

  // Calls a native function; a missing one, a thrown error or no answer within its bound becomes a
  // rejected promise. An answer that comes after the bound is dropped.
  function callNative(name, ...args) {
    const bound = name === 'exportWav' ? EXPORT_TIMEOUT_MS : NATIVE_TIMEOUT_MS;
    let timer = 0;
    const timeout = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new NativeTimeout(`${NATIVE_FUNCTIONS[name]} no respondió en ${bound / 1000} s`)), bound);
    });
    const answer = Promise.resolve().then(() => bridge.native[name](...args));
    return Promise.race([answer, timeout]).finally(() => clearTimeout(timer));
  }

  // Loads every face at once, and waits for those the layout asked for besides. Then the curve's
  // labels are drawn again in the loaded face (a canvas does not redraw by itself), and the height
  // request held back until now goes out.
  function loadFonts() {
    const loaded = Promise.allSettled(PAGE_FONTS.map(font => document.fonts.load(font))).then(() => document.fonts.ready);
    const wait = new Promise(resolve => setTimeout(resolve, FONT_WAIT_MS));
    Promise.race([loaded, wait]).then(() => {
      fontsLoaded = true;
      document.documentElement.classList.add('fonts-ready');
      drawCurve();
      requestResize();
    });
  }

  function send(key, value) {
    const slider = bridge.sliders[key];
    if (!slider) return;
    const [min, max] = RANGES[key];
    slider.setNormalisedValue((value - min) / (max - min));
  }

  function sendToggle(key, on) {
    const toggle = bridge.toggles[key];
    if (toggle) toggle.setValue(on);
  }

  // Only pointer drags are wrapped in a gesture, so the host records one automation move per drag.
  function dragStart(key) {
    const slider = bridge.sliders[key];
    if (slider) slider.sliderDragStarted();
  }

  function dragEnd(key) {
    const slider = bridge.sliders[key];
    if (slider) slider.sliderDragEnded();
  }

  async function connectPlugin() {
    if (!window.__JUCE__) return;
    document.body.classList.add('in-plugin');
    fitLayout();
    const started = applyStart(window.__JUCE__.initialisationData?.vornStart?.[0]);
    const juce = await import('./juce/index.js');
    bridge.live = true;
    for (const [name, nativeName] of Object.entries(NATIVE_FUNCTIONS)) bridge.native[name] = juce.getNativeFunction(nativeName);
    window.__JUCE__.backend.addEventListener('vornScale', onScale);
    window.__JUCE__.backend.addEventListener('vornTake', vorn.showTake);
    window.__JUCE__.backend.addEventListener('vornProgram', m => chooseHostProgram(m && typeof m === 'object' ? m.program : undefined));
    // Not waited for: without it the page keeps the general texts and its size. Where it runs does
    // not change while the page lives (the scale comes as events).
    if (!started) {
      callNative('getHost').then(applyHost, error => {
        console.error('Vorn Riser: no se pudo saber dónde corre el plugin', error);
        hostKnown = true;
        requestResize();
      });
    }
    vorn.readTake();
    applyPrefs(await callNative('getPrefs'));
    // Not waited for: the host's values need no list, and a user preset's name shows once it is in.
    vorn.refreshUserPresets();
    for (const id of PARAM_IDS) bindSlider(id, juce.getSliderState(id));
    for (const id of TOGGLES) bindToggle(id, juce.getToggleState(id));
    window.__JUCE__.backend.addEventListener('vornStatus', vorn.onStatus);
    // A mark for whoever looks at the page from outside: the plug-in's own tests.
    document.body.dataset.bridge = 'connected';
  }

  // What the plug-in knew when it made the page: where it runs, the preferences, the take, the
  // status and every parameter's value. Applied before the first frame, which is thus drawn whole;
  // the answers and the relays that follow bring the same values, or newer ones.
  function applyStart(start) {
    if (!start || typeof start !== 'object') return false;
    applyHost(start.host);
    applyPrefs(start.prefs);
    vorn.showTake(start.take);
    vorn.onStatus(start.status);
    const values = start.values && typeof start.values === 'object' ? start.values : {};
    for (const id of PARAM_IDS) if (typeof values[id] === 'number') takeHostValue(id, values[id]);
    for (const id of TOGGLES) if (typeof values[id] === 'boolean') setToggle(id, values[id], { fromHost: true });
    syncPresetFromHost();
    return true;
  }

  // The format, system, host, version and scale the native side reports; what is missing or of
  // another kind stays unknown.
  function applyHost(info) {
    const known = info && typeof info === 'object' ? info : {};
    const textOf = value => (typeof value === 'string' ? value : '');
    vorn.place = Object.freeze({
      format: Object.hasOwn(FORMAT_NAMES, known.format) ? known.format : '',
      platform: ['linux', 'mac', 'windows'].includes(known.platform) ? known.platform : vorn.place.platform,
      host: textOf(known.host),
      ableton: known.ableton === true,
      version: textOf(known.version),
      inBrowser: false,
    });
    applyScale(known.scale);
    hostKnown = true;
    renderPlace();
  }

  // Every text that depends on where the page runs, shown again.
  function renderPlace() {
    renderTexts();
    renderLearn();
    renderHelp();
    vorn.renderStatus();
    drawCurve();
    if (guideOpen()) renderGuide();
  }

  function connectionFailed(error) {
    bridge.live = false;
    document.body.dataset.bridge = 'failed';
    console.error('Vorn Riser: no se pudo conectar con el plugin', error);
    showToast(say(TEXTS.toasts.notConnected));
  }

  // The library asked for every relay's value as soon as it loaded, before these listeners
  // existed, so each value is also pulled once right here.
  function bindSlider(id, slider) {
    bridge.sliders[id] = slider;
    const pull = () => pullSlider(id);
    slider.valueChangedEvent.addListener(pull);
    slider.propertiesChangedEvent.addListener(pull);
    pull();
  }

  function pullSlider(id) {
    takeHostValue(id, bridge.sliders[id].getScaledValue());
    syncPresetFromHost();
  }

  function takeHostValue(id, raw) {
    const [min, max] = RANGES[id];
    const value = clamp(raw, min, max);
    setParam(id, INTEGER.includes(id) ? Math.round(value) : value, { fromHost: true });
  }

  function bindToggle(id, toggle) {
    bridge.toggles[id] = toggle;
    const pull = () => {
      setToggle(id, toggle.getValue(), { fromHost: true });
      syncPresetFromHost();
    };
    toggle.valueChangedEvent.addListener(pull);
    pull();
  }
  /* Preferences: the plug-in's store, or the browser's local storage */

  function savePref(key, value) {
    if (bridge.native.setPref) {
      callNative('setPref', key, value).catch(error => console.error('Vorn Riser: no se pudo guardar', error));
      return;
    }
    try {
      const prefs = loadBrowserPrefs();
      prefs[key] = value;
      localStorage.setItem(PREFS_KEY, JSON.stringify(prefs));
    } catch {
      // No usable storage: the preference lasts as long as the page.
    }
  }

  function loadBrowserPrefs() {
    try {
      const prefs = JSON.parse(localStorage.getItem(PREFS_KEY) || '{}');
      return prefs && typeof prefs === 'object' && !Array.isArray(prefs) ? prefs : {};
    } catch {
      return {};
    }
  }

  // Help stays on unless it was switched off; the guide counts as seen, and the key and output
  // are kept, only when stored so. (The plug-in's scale comes with the host's details.)
  function applyPrefs(prefs) {
    const stored = prefs && typeof prefs === 'object' ? prefs : {};
    update({ guideSeen: stored.guideSeen === true, help: stored.help !== false, keepKeyOut: stored.keepKeyOut === true });
    renderHelp();
    vorn.renderKeepSwitch();
  }

  // Measured at once, not on the next frame: the host pauses drawing of windows in the background.
  // Not before the page's fonts are in: the window is sized for the page as it is drawn.
  function requestResize() {
    if (!bridge.native.resize || !fontsLoaded || !hostKnown) return;
    // A zoomed box is measured to a fraction of a window pixel: a hair over a whole pixel is that pixel.
    const height = Math.ceil(neededHeight() - 0.02);
    if (height === lastHeight) return;
    lastHeight = height;
    callNative('resize', height).catch(error => console.error('Vorn Riser: no se pudo cambiar el tamaño', error));
  }

  Object.assign(vorn, {
    applyPrefs, bridge, callNative, connectionFailed, connectPlugin, dragEnd, dragStart, loadBrowserPrefs,
    loadFonts, NativeTimeout, requestResize, savePref, send, sendToggle,
  });
})();
