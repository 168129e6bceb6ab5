// The model: the parameters' tables, the factory presets, the state and its operations, the
// user's presets as values, and the texts of the values.
// Uses texts.js. A change is shown and sent through vorn: view.js, presets.js, bridge.js and
// transport.js (the take).
(() => {
  'use strict';
  const { say, TEXTS } = vorn;

  /* ══════════════ Tables ══════════════ */

  // [min, max] of every numeric parameter; this order is also the order in which a preset is applied.
  const RANGES = Object.freeze({
    length: [0, 5], key: [0, 11], rise: [0, 1], reverb: [0, 1], tail: [0, 1], out: [-24, 6],
    rateSource: [0, 4], rateStart: [0, 6], rateEnd: [0, 6], rateCurve: [-1, 1], rateDecay: [0, 1], rateTone: [0, 1], mixRate: [0, 1],
    pitchWave: [0, 4], pitchStart: [-36, 36], pitchEnd: [-36, 36], pitchCurve: [-1, 1], pitchWidth: [0, 1], pitchFilter: [0, 1], mixPitch: [0, 1],
    noiseType: [0, 2], noiseStart: [0, 1], noiseEnd: [0, 1], noiseCurve: [-1, 1], noiseRes: [0, 1], noiseWidth: [0, 1], mixNoise: [0, 1],
  });
  const PARAM_IDS = Object.keys(RANGES);
  const INTEGER = Object.freeze(['length', 'key', 'tail', 'rateSource', 'pitchWave', 'noiseType']);
  const TOGGLES = Object.freeze(['rateOn', 'pitchOn', 'noiseOn']);
  const DEFAULTS = Object.freeze({
    length: 3, key: 0, rise: 0.6, reverb: 0.35, tail: 0, out: -6,
    rateOn: true, rateSource: 0, rateStart: 2, rateEnd: 6, rateCurve: 0.4, rateDecay: 0.35, rateTone: 0.7, mixRate: 0.8,
    pitchOn: true, pitchWave: 1, pitchStart: -24, pitchEnd: 12, pitchCurve: 0.2, pitchWidth: 0.45, pitchFilter: 0.6, mixPitch: 0.55,
    noiseOn: true, noiseType: 1, noiseStart: 0.25, noiseEnd: 0.85, noiseCurve: 0.3, noiseRes: 0.3, noiseWidth: 0.6, mixNoise: 0.6,
  });
  const RATE_NAMES = Object.freeze(['1/1', '1/2', '1/4', '1/8', '1/16', '1/32', '1/64']);
  const CATEGORIES = Object.freeze(['Subidas', 'Redobles', 'Bajadas', 'FX']);
  const KEYS = Object.freeze(['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']);
  const LENGTHS = Object.freeze([1, 2, 4, 8, 16, 32]);
  const DEFAULT_PRESET = 0;
  // The user's own presets come after the factory ones, under a category of their own.
  const USER_CATEGORY = TEXTS.page.userPresets;
  const PRESET_NAME_MAX = 60;   // characters; the plug-in's preset folder takes no longer names
  // What "Mantener tonalidad y salida" keeps when a preset loads, and leaves out when one is recognised.
  const KEPT_BY_LOCK = Object.freeze(['key', 'out']);
  // A take is a whole number in this range; presets saved before takes existed have take 1.
  const TAKE_RANGE = Object.freeze([1, 999999]);

  // Each preset lists only what sets it apart from the base sound.
  const PRESETS = Object.freeze([
    ['Subida Clásica', 'Subidas', {}],
    ['Despegue', 'Subidas', { length: 4, rateStart: 1, rateCurve: 0.7, pitchStart: -36, pitchEnd: 24, pitchCurve: 0.5, noiseEnd: 0.95, rise: 0.8 }],
    ['Supersónica', 'Subidas', { length: 2, rateStart: 3, rateEnd: 6, pitchWave: 0, pitchStart: -12, pitchEnd: 36, pitchCurve: 0.8, noiseType: 2, noiseStart: 0.4, noiseEnd: 1, reverb: 0.25 }],
    ['Vuelo Rave', 'Subidas', { rateSource: 4, rateStart: 3, rateEnd: 5, pitchWave: 1, pitchWidth: 0.9, pitchStart: -12, pitchEnd: 12, mixPitch: 0.7, noiseOn: false }],
    ['Ascensor', 'Subidas', { rateOn: false, pitchWave: 3, pitchStart: -24, pitchEnd: 24, pitchCurve: 0, noiseType: 0, noiseStart: 0.2, noiseEnd: 0.9, noiseCurve: 0, reverb: 0.5 }],
    ['Túnel de Luz', 'Subidas', { length: 4, rateSource: 2, rateStart: 3, rateEnd: 6, rateDecay: 0.15, pitchWave: 1, pitchFilter: 0.8, noiseType: 1, noiseRes: 0.7, reverb: 0.55 }],
    ['Estadio', 'Subidas', { length: 4, rateStart: 2, rateEnd: 5, rateDecay: 0.5, reverb: 0.8, rise: 0.7, pitchWave: 1, pitchStart: -12, pitchEnd: 12 }],
    ['Láser al Cielo', 'Subidas', { length: 2, rateOn: false, pitchWave: 2, pitchStart: 0, pitchEnd: 36, pitchCurve: 0.9, noiseOn: false, reverb: 0.4 }],
    ['Hipnosis', 'Subidas', { length: 4, rateSource: 4, rateStart: 2, rateEnd: 4, rateCurve: 0, pitchWave: 4, pitchStart: -12, pitchEnd: 0, noiseType: 1, noiseStart: 0.3, noiseEnd: 0.6 }],
    ['Aire Puro', 'Subidas', { rateOn: false, pitchOn: false, noiseType: 0, noiseStart: 0.15, noiseEnd: 1, noiseCurve: 0.5, noiseRes: 0.2, noiseWidth: 0.9, mixNoise: 0.9, reverb: 0.5 }],
    ['Redoble Clásico', 'Redobles', { pitchOn: false, noiseOn: false, rateStart: 2, rateEnd: 6, rateCurve: 0.5, rateDecay: 0.3, rise: 0.7, reverb: 0.3 }],
    ['Redoble de Clap', 'Redobles', { pitchOn: false, noiseOn: false, rateSource: 1, rateStart: 2, rateEnd: 5, rateDecay: 0.35, reverb: 0.45 }],
    ['Hats Acelerando', 'Redobles', { pitchOn: false, rateSource: 2, rateStart: 3, rateEnd: 6, rateTone: 1, noiseType: 2, noiseStart: 0.6, noiseEnd: 0.95, mixNoise: 0.35 }],
    ['Kick Roll', 'Redobles', { pitchOn: false, noiseOn: false, rateSource: 3, rateStart: 2, rateEnd: 5, rateCurve: 0.6, rateDecay: 0.4, reverb: 0.2 }],
    ['Acorde que Acelera', 'Redobles', { rateSource: 4, rateStart: 2, rateEnd: 5, rateDecay: 0.3, pitchOn: false, noiseType: 0, noiseStart: 0.3, noiseEnd: 0.8, mixNoise: 0.4 }],
    ['Redoble Seco', 'Redobles', { pitchOn: false, noiseOn: false, tail: 1, reverb: 0.15, rateStart: 3, rateEnd: 6, rateDecay: 0.2 }],
    ['Metralla', 'Redobles', { length: 2, pitchOn: false, rateStart: 4, rateEnd: 6, rateCurve: 0.8, rateDecay: 0.15, noiseType: 2, noiseStart: 0.5, noiseEnd: 0.9, mixNoise: 0.4 }],
    ['Tambor de Guerra', 'Redobles', { length: 4, pitchOn: false, noiseOn: false, rateSource: 3, rateStart: 1, rateEnd: 4, rateCurve: 0.3, reverb: 0.6, rise: 0.8 }],
    ['Caída Libre', 'Bajadas', { length: 2, rateOn: false, pitchStart: 24, pitchEnd: -24, pitchCurve: -0.5, noiseType: 2, noiseStart: 0.95, noiseEnd: 0.3, noiseCurve: -0.5, rise: 0, reverb: 0.5 }],
    ['Sub Drop', 'Bajadas', { length: 1, rateOn: false, noiseOn: false, pitchWave: 3, pitchStart: 0, pitchEnd: -36, pitchCurve: -0.6, pitchFilter: 0.3, rise: 0, reverb: 0.1 }],
    ['Barrido Abajo', 'Bajadas', { length: 2, rateOn: false, pitchOn: false, noiseType: 0, noiseStart: 1, noiseEnd: 0.15, noiseCurve: -0.4, mixNoise: 0.9, rise: 0, reverb: 0.55 }],
    ['Desinfla', 'Bajadas', { length: 2, rateOn: false, pitchWave: 0, pitchStart: 12, pitchEnd: -24, noiseType: 1, noiseStart: 0.8, noiseEnd: 0.3, rise: 0 }],
    ['Frenada', 'Bajadas', { length: 2, pitchOn: false, noiseOn: false, rateStart: 6, rateEnd: 2, rateCurve: -0.6, rise: 0, reverb: 0.4 }],
    ['Aterrizaje', 'Bajadas', { length: 4, rateStart: 5, rateEnd: 2, rateCurve: -0.3, pitchStart: 12, pitchEnd: -12, noiseType: 2, noiseStart: 0.9, noiseEnd: 0.4, rise: 0 }],
    ['Campana Espacial', 'FX', { rateOn: false, pitchWave: 4, pitchStart: -12, pitchEnd: 12, pitchFilter: 0.9, noiseType: 1, noiseStart: 0.5, noiseEnd: 0.7, mixNoise: 0.3, reverb: 0.8 }],
    ['Sirena', 'FX', { length: 2, rateOn: false, noiseOn: false, pitchWave: 2, pitchStart: 0, pitchEnd: 12, pitchCurve: -0.3, reverb: 0.3 }],
    ['Respiración', 'FX', { length: 4, rateOn: false, pitchOn: false, noiseType: 0, noiseStart: 0.2, noiseEnd: 0.55, noiseCurve: 0, noiseRes: 0.1, mixNoise: 0.9, rise: 0.4, reverb: 0.6 }],
    ['Glitch Roll', 'FX', { length: 1, rateSource: 2, rateStart: 4, rateEnd: 6, pitchWave: 2, pitchStart: 0, pitchEnd: 24, noiseOn: false, tail: 1, reverb: 0.1 }],
    ['Ola', 'FX', { length: 4, rateOn: false, pitchWave: 1, pitchStart: -12, pitchEnd: -5, pitchWidth: 1, noiseType: 1, noiseStart: 0.35, noiseEnd: 0.55, reverb: 0.7, rise: 0.5 }],
    ['Hielo', 'FX', { rateSource: 2, rateStart: 2, rateEnd: 4, rateTone: 1, pitchWave: 4, pitchStart: 12, pitchEnd: 24, noiseType: 2, noiseStart: 0.7, noiseEnd: 0.95, reverb: 0.75 }],
  ].map(([name, cat, overrides]) => Object.freeze({ name, cat, v: Object.freeze({ ...DEFAULTS, ...overrides }) })));

  // Where the tabs, curve, mixer and layer panel find each layer's parameters.
  const LAYERS = Object.freeze({
    rate: { start: 'rateStart', end: 'rateEnd', curve: 'rateCurve', on: 'rateOn', mix: 'mixRate', fmt: fmtRate },
    pitch: { start: 'pitchStart', end: 'pitchEnd', curve: 'pitchCurve', on: 'pitchOn', mix: 'mixPitch', fmt: fmtSemitones },
    noise: { start: 'noiseStart', end: 'noiseEnd', curve: 'noiseCurve', on: 'noiseOn', mix: 'mixNoise', fmt: fmtHz },
  });
  const LAYER_ORDER = Object.keys(LAYERS);

  // Each layer's choice and knobs in its panel; its words are in TEXTS.layers.
  const LAYER_UI = Object.freeze({
    rate: { choice: 'rateSource', knobs: ['rateStart', 'rateEnd', 'rateCurve', 'rateDecay', 'rateTone'] },
    pitch: { choice: 'pitchWave', knobs: ['pitchStart', 'pitchEnd', 'pitchCurve', 'pitchWidth', 'pitchFilter'] },
    noise: { choice: 'noiseType', knobs: ['noiseStart', 'noiseEnd', 'noiseCurve', 'noiseRes', 'noiseWidth'] },
  });
  const FADERS = Object.freeze([
    { key: 'mixRate', layer: 'rate', on: 'rateOn' },
    { key: 'mixPitch', layer: 'pitch', on: 'pitchOn' },
    { key: 'mixNoise', layer: 'noise', on: 'noiseOn' },
  ]);
  /* ══════════════ Model ══════════════ */

  // The state is never changed in place: every change builds a new frozen object.
  let state = Object.freeze({
    ...PRESETS[DEFAULT_PRESET].v,
    preset: DEFAULT_PRESET, edited: false, layer: 'rate', help: true, guideSeen: false, keepKeyOut: false,
    bpm: 124, building: false, progress: 0, exported: null, take: TAKE_RANGE[0],
  });

  function update(changes) {
    state = Object.freeze({ ...state, ...changes });
  }

  function setParam(key, value, options) {
    changeValue(key, value, options, vorn.send);
  }

  function setToggle(key, on, options) {
    changeValue(key, on, options, vorn.sendToggle);
  }

  // With the lock on, key and output are no part of a preset: changing them edits nothing.
  function changeValue(key, value, { fromHost = false, fromPreset = false } = {}, transmit) {
    if (state[key] === value) return;
    if (!fromHost && !fromPreset) hostProgram = -1;
    update({ [key]: value, edited: fromHost || fromPreset || keptByLock(key) ? state.edited : true });
    if (!fromHost) transmit(key, value);
    vorn.renderParam(key);
    if (!fromHost && !fromPreset) vorn.renderPresetLabel();
  }

  // The factory presets, then the user's in name order: what state.preset indexes and the arrows
  // step through. Replaced as a whole whenever the user's list changes.
  let presetList = PRESETS;
  let hostProgram = -1;     // the built-in preset the host chose, until the sound is its (see Programs)

  const keptByLock = id => state.keepKeyOut && KEPT_BY_LOCK.includes(id);
  const isUserPreset = i => i >= PRESETS.length && i < presetList.length;
  const currentUserPreset = () => (isUserPreset(state.preset) ? presetList[state.preset].name : null);

  // A user preset brings its take along; a built-in one leaves the take as it is.
  function loadPreset(i) {
    const count = presetList.length;
    const idx = ((i % count) + count) % count;
    const values = presetList[idx].v;
    hostProgram = -1;
    update({ preset: idx });
    for (const id of PARAM_IDS) if (!keptByLock(id)) setParam(id, values[id], { fromPreset: true });
    for (const id of TOGGLES) setToggle(id, values[id], { fromPreset: true });
    update({ edited: false });
    vorn.renderPresetLabel();
    vorn.renderMenu();
    if (isUserPreset(idx)) vorn.changeTake(presetList[idx].take);
  }

  // Whether the current sound is preset p's, every value within 0.006. With the lock on, key and
  // output are left out, or the host's echo of a load would not match.
  function soundsLike(p) {
    const compared = state.keepKeyOut ? PARAM_IDS.filter(id => !KEPT_BY_LOCK.includes(id)) : PARAM_IDS;
    return compared.every(id => Math.abs(p.v[id] - state[id]) < 0.006) && TOGGLES.every(id => p.v[id] === state[id]);
  }

  // The current preset while it still matches, otherwise the first that does: a producer may keep
  // one sound under two names, and the one loaded keeps its name.
  function matchingPreset() {
    if (state.preset >= 0 && soundsLike(presetList[state.preset])) return state.preset;
    return presetList.findIndex(soundsLike);
  }

  // "Personalizado" that nobody edited becomes the preset it sounds like, once there is one to
  // match: a user preset that the list has just brought in, or one that the lock now matches.
  function recogniseCustom() {
    if (state.preset >= 0 || state.edited) return;
    const match = matchingPreset();
    if (match >= 0) update({ preset: match });
  }

  // Takes a new list of the user's presets (checked and sorted). The current user preset is found
  // again by its name (or by the name given as current); when it is gone the sound stays and is
  // "Personalizado".
  function setUserPresets(list, current = currentUserPreset()) {
    presetList = Object.freeze([...PRESETS, ...list]);
    if (current === null) recogniseCustom();
    else {
      const found = list.findIndex(p => p.name === current);
      update(found >= 0 ? { preset: PRESETS.length + found } : { preset: -1, edited: false });
    }
    vorn.renderPresetLabel();
    vorn.renderMenu();
  }

  function syncPresetFromHost() {
    if (nameHostProgram()) return;
    const match = matchingPreset();
    if (match >= 0) update({ preset: match, edited: false });
    else if (!state.edited) update({ preset: -1 });
    vorn.renderPresetLabel();
  }

  /* Programs: the built-in presets as the host lists them */
  // The host's choice of a built-in preset names it, even where a user preset sounds the same. The
  // plug-in sets the values itself, and they may reach the page before or after the choice: the
  // choice waits until the sound is that preset's, and an edit of the user's before then drops it.

  function chooseHostProgram(program) {
    if (!Number.isInteger(program) || program < 0 || program >= PRESETS.length) return;
    hostProgram = program;
    nameHostProgram();
  }

  // True when the host's choice is named now.
  function nameHostProgram() {
    if (hostProgram < 0 || !soundsLike(PRESETS[hostProgram])) return false;
    update({ preset: hostProgram, edited: false });
    hostProgram = -1;
    vorn.renderPresetLabel();
    vorn.renderMenu();
    return true;
  }

  function stepPreset(direction) {
    loadPreset(direction < 0 ? Math.max(0, state.preset) - 1 : state.preset + 1);
  }

  function exportName() {
    return state.preset < 0 ? TEXTS.custom.name : presetList[state.preset].name;
  }

  /* User presets as values */

  // The list sorts as a Spanish speaker reads it: case and accents aside, exact order on a tie.
  const NAME_ORDER = new Intl.Collator('es', { sensitivity: 'base' });
  const byName = (a, b) => NAME_ORDER.compare(a.name, b.name) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
  // Two presets may not share a name that differs only in case: the preset folder would mix them up.
  const sameName = (a, b) => a.toLowerCase() === b.toLowerCase();

  // A take as a whole number held inside its range; null for anything that is not a number.
  function takeFrom(value) {
    if (typeof value !== 'number' || !Number.isFinite(value)) return null;
    return clamp(Math.round(value), TAKE_RANGE[0], TAKE_RANGE[1]);
  }

  // A user preset from a list entry { name, values, take }: a name and all 30 values of their own
  // types, numbers held inside their ranges. null for anything else, which the list then leaves
  // out. An entry without a take was saved before takes: take 1.
  function userPresetFrom(entry) {
    if (!entry || typeof entry !== 'object') return null;
    const { name, values } = entry;
    if (typeof name !== 'string' || !name.trim() || !values || typeof values !== 'object') return null;
    const v = {};
    for (const id of PARAM_IDS) {
      const value = values[id];
      if (typeof value !== 'number' || !Number.isFinite(value)) return null;
      const held = clamp(value, RANGES[id][0], RANGES[id][1]);
      v[id] = INTEGER.includes(id) ? Math.round(held) : held;
    }
    for (const id of TOGGLES) {
      if (typeof values[id] !== 'boolean') return null;
      v[id] = values[id];
    }
    return Object.freeze({ name, cat: USER_CATEGORY, v: Object.freeze(v), take: takeFrom(entry.take) ?? TAKE_RANGE[0] });
  }

  const sortedPresets = list => Object.freeze([...list].sort(byName));
  const userPresets = () => presetList.slice(PRESETS.length);

  // The user's list with one preset put in, replacing any of the same name.
  const withPreset = (list, preset) => sortedPresets([...list.filter(p => !sameName(p.name, preset.name)), preset]);

  function samePresets(a, b) {
    return a.length === b.length && a.every((p, i) => p.name === b[i].name && p.take === b[i].take &&
      PARAM_IDS.every(id => p.v[id] === b[i].v[id]) && TOGGLES.every(id => p.v[id] === b[i].v[id]));
  }

  // The 30 values of the current sound, as a preset keeps them.
  function currentValues() {
    const values = {};
    for (const id of [...PARAM_IDS, ...TOGGLES]) values[id] = state[id];
    return values;
  }

  // Names are trimmed, 1 to 60 characters (as written, an emoji is one), without control characters.
  function checkPresetName(raw) {
    const name = String(raw).trim();
    if (!name) return { name, error: say(TEXTS.presets.noName) };
    if ([...name].length > PRESET_NAME_MAX) return { name, error: say(TEXTS.presets.tooLong, PRESET_NAME_MAX) };
    if (/\p{Cc}/u.test(name)) return { name, error: say(TEXTS.presets.controlChars) };
    // The name is the preset's file name: no folder separators in it.
    if (/[/\\]/.test(name)) return { name, error: say(TEXTS.presets.slashes) };
    return { name, error: '' };
  }

  /* ══════════════ Value texts ══════════════ */
  // Halves round upward (Math.round does exactly that, also for negative numbers).

  function clamp(v, lo, hi) {
    return Math.min(hi, Math.max(lo, v));
  }

  function pct(v) {
    return Math.round(v * 100) + '%';
  }

  function fmtHz(v) {
    const f = 20 * Math.pow(1000, clamp(v, 0, 1));
    return f >= 1000 ? (f / 1000).toFixed(1) + ' kHz' : Math.round(f) + ' Hz';
  }

  function fmtCurve(v) {
    const { linear, late, early } = TEXTS.curveShapes;
    if (Math.abs(v) < 0.05) return linear;
    return v > 0 ? late : early;
  }

  function fmtRate(v) {
    return RATE_NAMES[Math.round(clamp(v, 0, 6))];
  }

  function fmtSemitones(v) {
    return (v > 0 ? '+' : '') + String(Math.round(v) || 0) + ' st';
  }

  function fmtOut(v) {
    // toFixed would round negative halves away from zero; round the tenths ourselves.
    const tenths = Math.round(v * 10) || 0;
    return (v > 0 ? '+' : '') + (tenths / 10).toFixed(1) + ' dB';
  }

  function shapeCurve(p, c) {
    return Math.pow(clamp(p, 0, 1), Math.pow(2, 2 * c));
  }

  Object.assign(vorn, {
    CATEGORIES, checkPresetName, chooseHostProgram, clamp, currentUserPreset, currentValues, DEFAULTS, exportName,
    FADERS, fmtCurve, fmtHz, fmtOut, fmtRate, fmtSemitones, INTEGER, isUserPreset, KEPT_BY_LOCK, KEYS, LAYER_ORDER,
    LAYER_UI, LAYERS, LENGTHS, loadPreset, matchingPreset, PARAM_IDS, pct, PRESETS, RANGES, recogniseCustom,
    sameName, samePresets, setParam, setToggle, setUserPresets, shapeCurve, sortedPresets, stepPreset,
    syncPresetFromHost, TAKE_RANGE, takeFrom, TOGGLES, update, USER_CATEGORY, userPresetFrom, userPresets, withPreset,
  });

  // Only this script replaces the state and the preset list; the others read them here.
  Object.defineProperties(vorn, {
    state: { get: () => state, enumerable: true },
    presetList: { get: () => presetList, enumerable: true },
  });
})();
