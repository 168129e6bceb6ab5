// A stand-in for the plug-in's native side, speaking the protocol of JUCE's frontend library
// (served for real at ./juce/): window.__JUCE__ with its initialisation data and postMessage,
// "__juce__invoke" answered by "__juce__complete", and the relays' "__juce__slider<ID>" and
// "__juce__toggle<ID>" events. Like the parameter attachments it answers an initial update with
// the range, then the value, and echoes every accepted value back. Replies go out as separate
// tasks, in order, as the web view delivers them. Its preset folder is a list in memory that the
// test seeds and inspects: saving takes the current parameter values, names are compared ignoring
// case, and the list comes back in the order the presets went in (the page sorts it). It tells where
// it runs ("vornGetHost": format, system, host, version and the window's scale), and sizes its
// window as the plug-in does: "vornSetScale" takes 50 to 200 % and answers the scale it applied.
// It keeps the take as the plug-in does: "vornSetTake" rounds a number and holds it to 1..999999,
// ignores anything else, and answers the take in force; a saved preset keeps the take. A test
// plays the host: it restores a take ("vornTake") and chooses a built-in preset ("vornProgram").

export const RANGES = {
  length: [0, 5, 1], key: [0, 11, 1], rise: [0, 1, 0], reverb: [0, 1, 0], tail: [0, 1, 1], out: [-24, 6, 0],
  rateSource: [0, 4, 1], rateStart: [0, 6, 0], rateEnd: [0, 6, 0], rateCurve: [-1, 1, 0], rateDecay: [0, 1, 0],
  rateTone: [0, 1, 0], mixRate: [0, 1, 0], pitchWave: [0, 4, 1], pitchStart: [-36, 36, 0], pitchEnd: [-36, 36, 0],
  pitchCurve: [-1, 1, 0], pitchWidth: [0, 1, 0], pitchFilter: [0, 1, 0], mixPitch: [0, 1, 0], noiseType: [0, 2, 1],
  noiseStart: [0, 1, 0], noiseEnd: [0, 1, 0], noiseCurve: [-1, 1, 0], noiseRes: [0, 1, 0], noiseWidth: [0, 1, 0],
  mixNoise: [0, 1, 0],
};
export const TOGGLE_IDS = ['rateOn', 'pitchOn', 'noiseOn'];
export const FUNCTIONS = ['vornResize', 'vornGetPrefs', 'vornSetPref', 'vornPreview', 'vornExport', 'vornDrag', 'vornReveal',
  'vornListPresets', 'vornSavePreset', 'vornRenamePreset', 'vornDeletePreset', 'vornGetHost', 'vornSetScale',
  'vornGetTake', 'vornSetTake'];

// Where the stand-in says it runs unless a test says otherwise: an LV2 host on Linux that JUCE
// does not know by name.
export const HOST = Object.freeze({ format: 'LV2', platform: 'linux', host: '', ableton: false, version: '0.1.0', scale: 100 });

// The base sound (the first preset), as the processor starts.
export const DEFAULTS = {
  length: 3, key: 0, rise: 0.6, reverb: 0.35, tail: 0, out: -6,
  rateOn: true, rateSource: 0, rateStart: 2, rateEnd: 6, rateCurve: 0.4, rateDecay: 0.35, rateTone: 0.7, mixRate: 0.8,
  pitchOn: true, pitchWave: 1, pitchStart: -24, pitchEnd: 12, pitchCurve: 0.2, pitchWidth: 0.45, pitchFilter: 0.6, mixPitch: 0.55,
  noiseOn: true, noiseType: 1, noiseStart: 0.25, noiseEnd: 0.85, noiseCurve: 0.3, noiseRes: 0.3, noiseWidth: 0.6, mixNoise: 0.6,
};

function fakeNativeSide({ ranges, toggleIds, functions, values, prefs, presets, skipped, host, take, start }) {
  const state = { ...values };
  const pluginWindow = { scale: host.scale };   // its scale in percent
  const processor = { take };
  const log = [];                // every message the page sent: { eventId, payload }
  const replies = {};            // native function name → queue of results (or 'hold')
  const held = {};               // native function name → result ids waiting for complete()
  const queue = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => queue.shift()();
  const later = fn => { queue.push(fn); channel.port2.postMessage(0); };
  const emit = (eventId, object) => later(() => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(object)));

  const sliderEvent = id => '__juce__slider' + id;
  const toggleEvent = id => '__juce__toggle' + id;
  // The preset folder, with the native side's name rules and answers.
  const sameName = (a, b) => a.toLowerCase() === b.toLowerCase();
  const validName = name => name.length > 0 && [...name].length <= 60 && !/\p{Cc}/u.test(name) && !/[/\\]/.test(name);
  const LIST_IDS = [...Object.keys(ranges), ...toggleIds];
  const currentValues = () => Object.fromEntries([...Object.keys(ranges), ...toggleIds].map(id => [id, state[id]]));
  const find = name => presets.findIndex(p => sameName(p.name, name));
  const refused = name => ({ ok: false, name, exists: false, error: 'Ese nombre no sirve para un preset.' });
  const defaultReply = {
    vornGetPrefs: () => prefs,
    vornGetHost: () => ({ ...host, scale: pluginWindow.scale }),
    vornSetScale([percent]) {
      pluginWindow.scale = Math.min(200, Math.max(50, Number(percent)));
      return { scale: pluginWindow.scale };
    },
    vornGetTake: () => ({ take: processor.take }),
    vornSetTake([take]) {
      if (typeof take === 'number' && Number.isFinite(take)) processor.take = Math.min(999999, Math.max(1, Math.round(take)));
      return { take: processor.take };
    },
    vornDrag: ([path]) => typeof path === 'string' && path.length > 0,
    vornReveal: ([path]) => typeof path === 'string' && path.length > 0,
    // As the plug-in sends it: each preset's values in the order of ids.
    vornListPresets: () => ({
      ids: LIST_IDS,
      presets: presets.map(p => ({ name: p.name, values: LIST_IDS.map(id => p.values[id]), take: p.take ?? 1 })),
      skipped: skipped.map(s => ({ ...s })),
    }),
    vornSavePreset([raw, overwrite]) {
      const name = String(raw).trim();
      if (!validName(name)) return refused(name);
      const at = find(name);
      if (at >= 0 && !overwrite) return { ok: false, name, exists: true, error: '' };
      const entry = { name, values: currentValues(), take: processor.take };
      if (at >= 0) presets.splice(at, 1, entry);
      else presets.push(entry);
      return { ok: true, name, exists: false, error: '' };
    },
    vornRenamePreset([from, raw]) {
      const name = String(raw).trim();
      if (!validName(name)) return refused(name);
      const at = presets.findIndex(p => p.name === from);
      if (at < 0) return { ok: false, name, exists: false, error: 'Ese preset ya no está.' };
      if (presets.some((p, i) => i !== at && sameName(p.name, name))) return { ok: false, name, exists: true, error: '' };
      presets[at] = { ...presets[at], name };
      return { ok: true, name, exists: false, error: '' };
    },
    vornDeletePreset([name]) {
      const at = presets.findIndex(p => p.name === name);
      if (at < 0) return { ok: false, error: 'Ese preset ya no está.' };
      presets.splice(at, 1);
      return { ok: true, error: '' };
    },
  };

  function invoke({ name, params, resultId }) {
    const queued = replies[name] && replies[name].length ? replies[name].shift() : undefined;
    if (queued === 'hold') {
      (held[name] ||= []).push(resultId);
      return;
    }
    const result = queued !== undefined ? queued : (defaultReply[name] ? defaultReply[name](params) : null);
    emit('__juce__complete', { promiseId: resultId, result });
  }

  function slider(id, payload) {
    const [start, end, interval] = ranges[id];
    if (payload.eventType === 'requestInitialUpdate') {
      const numSteps = interval > 0 ? Math.round((end - start) / interval) + 1 : 0x7fffffff;
      emit(sliderEvent(id), { eventType: 'propertiesChanged', start, end, skew: 1, name: id, label: '', numSteps, interval,
        parameterIndex: Object.keys(ranges).indexOf(id) });
      emit(sliderEvent(id), { eventType: 'valueChanged', value: state[id] });
    } else if (payload.eventType === 'valueChanged' && Math.abs(payload.value - state[id]) > 1e-9) {
      state[id] = payload.value;
      emit(sliderEvent(id), { eventType: 'valueChanged', value: state[id] });
    }
  }

  function toggle(id, payload) {
    if (payload.eventType === 'requestInitialUpdate') {
      emit(toggleEvent(id), { eventType: 'propertiesChanged', name: id, parameterIndex: -1 });
      emit(toggleEvent(id), { eventType: 'valueChanged', value: state[id] });
    } else if (payload.eventType === 'valueChanged' && payload.value !== state[id]) {
      state[id] = payload.value;
      emit(toggleEvent(id), { eventType: 'valueChanged', value: state[id] });
    }
  }

  window.__JUCE__ = {
    initialisationData: {
      __juce__platform: [host.platform === 'mac' ? 'macos' : host.platform],
      __juce__functions: functions,
      __juce__registeredGlobalEventIds: ['__juce__invoke', ...Object.keys(ranges).map(sliderEvent), ...toggleIds.map(toggleEvent)],
      __juce__sliders: Object.keys(ranges),
      __juce__toggles: toggleIds,
      __juce__comboBoxes: [],
      // What the plug-in hands the page with it, when the test asks for it.
      ...(start ? { vornStart: [{
        host, prefs, take: { take }, status: { progress: 0, building: false, peak: 0, bpm: 120 }, values: { ...values }, ...start,
      }] } : {}),
    },
    postMessage(text) {
      const { eventId, payload } = JSON.parse(text);
      log.push({ eventId, payload });
      if (eventId === '__juce__invoke') invoke(payload);
      else if (eventId.startsWith('__juce__slider')) slider(eventId.slice('__juce__slider'.length), payload);
      else if (eventId.startsWith('__juce__toggle')) toggle(eventId.slice('__juce__toggle'.length), payload);
    },
  };

  // The test's handle on the native side.
  window.__native = {
    log, state, presets, skipped,
    get take() { return processor.take; },
    reply(name, ...results) { (replies[name] ||= []).push(...results); },
    complete(name, result) { emit('__juce__complete', { promiseId: held[name].shift(), result }); },
    host(id, value) {
      state[id] = value;
      emit(toggleIds.includes(id) ? toggleEvent(id) : sliderEvent(id), { eventType: 'valueChanged', value });
    },
    status(object) { emit('vornStatus', object); },
    // The host restored a project with another take.
    restoreTake(take) {
      processor.take = take;
      emit('vornTake', { take });
    },
    program(index) { emit('vornProgram', { program: index }); },
    // The host resized the window by its corner.
    resized(scale) {
      pluginWindow.scale = scale;
      emit('vornScale', { scale });
    },
    get scale() { return pluginWindow.scale; },
    calls(name) { return log.filter(m => m.eventId === '__juce__invoke' && m.payload.name === name).map(m => m.payload.params); },
    // Resolves once every queued reply and echo (including those they caused) has been delivered.
    settled() {
      return new Promise(resolve => {
        const check = () => (queue.length ? later(check) : resolve());
        later(check);
      });
    },
  };
}

// Installs the fake native side on a tab before its page loads. values: the host's parameter
// values (the base sound unless given); prefs: what "vornGetPrefs" answers; presets and skipped:
// what the preset folder holds ({ name, values } with all 30 values, and a take, 1 unless given)
// and the files it skips; host: what "vornGetHost" answers, over HOST; take: the processor's take;
// start: the page's start-up data (window.__JUCE__.initialisationData.vornStart) as the plug-in
// gives it, made of the above and a status at 120 BPM, with the fields given here over them; none
// unless given.
export async function installNative(page, {
  values = {}, prefs = { guideSeen: false, help: true, keepKeyOut: false }, presets = [], skipped = [], host = {}, take = 1,
  start = null,
} = {}) {
  await page.addInitScript(fakeNativeSide, {
    ranges: RANGES, toggleIds: TOGGLE_IDS, functions: FUNCTIONS, values: { ...DEFAULTS, ...values }, prefs, presets, skipped,
    host: { ...HOST, ...host }, take, start,
  });
}

// A handle for the test side: what the page sent, and pushing host values, status events, a
// restored take and a chosen program as the host does.
export function nativeOf(page) {
  const settle = () => page.evaluate(() => window.__native.settled());
  return {
    settle,
    calls: name => page.evaluate(n => window.__native.calls(n), name),
    log: () => page.evaluate(() => window.__native.log),
    clearLog: () => page.evaluate(() => { window.__native.log.length = 0; }),
    reply: (name, ...results) => page.evaluate(([n, r]) => window.__native.reply(n, ...r), [name, results]),
    complete: (name, result) => page.evaluate(([n, r]) => window.__native.complete(n, r), [name, result]),
    async host(id, value) {
      await page.evaluate(([i, v]) => window.__native.host(i, v), [id, value]);
      await settle();
    },
    async status(object) {
      await page.evaluate(o => window.__native.status(o), object);
      await settle();
    },
    // Several host values at once, as a restore or a program change sets them, in the given order.
    async hostValues(values) {
      await page.evaluate(v => Object.entries(v).forEach(([id, value]) => window.__native.host(id, value)), values);
      await settle();
    },
    async restoreTake(take) {
      await page.evaluate(t => window.__native.restoreTake(t), take);
      await settle();
    },
    async program(index) {
      await page.evaluate(i => window.__native.program(i), index);
      await settle();
    },
    take: () => page.evaluate(() => window.__native.take),
    async resized(scale) {
      await page.evaluate(s => window.__native.resized(s), scale);
      await settle();
    },
    scale: () => page.evaluate(() => window.__native.scale),
  };
}

// Relay messages the page sent, as [ID, event type, value] in order (initial-update requests left out).
export async function relayMessages(page) {
  const log = await page.evaluate(() => window.__native.log);
  return log
    .filter(m => /^__juce__(slider|toggle)/.test(m.eventId) && m.payload.eventType !== 'requestInitialUpdate')
    .map(m => [m.eventId.replace(/^__juce__(slider|toggle)/, ''), m.payload.eventType, m.payload.value]);
}
