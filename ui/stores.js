// The user's presets in the plug-in's preset folder or in the browser's local storage.
// Uses texts.js, model.js, page.js and bridge.js.
(() => {
  'use strict';
  const { say, TEXTS } = vorn;   // texts.js
  const {
    checkPresetName, currentValues, sameName, samePresets, setUserPresets, sortedPresets, USER_CATEGORY,
    userPresetFrom, userPresets, withPreset,
  } = vorn;   // model.js
  const { showToast } = vorn;   // page.js
  const { callNative } = vorn;   // bridge.js

  /* User presets: the plug-in's preset folder, or the browser's local storage */
  // Both stores answer the same operations in the same shapes: save and rename with
  // { ok, name, exists, error }, delete with { ok, error }. The browser's may add a warning, the
  // toast to show instead of the usual one. Inside the plug-in the list comes from the native side
  // as { ids, presets: [{ name, values, take }], skipped: [{ file, reason }] }. Saving keeps the
  // current take with the preset: the plug-in's own, or the page's in a browser.

  const USER_PRESETS_KEY = 'vornRiser.userPresets';
  const USER_PRESETS_VERSION = 1;
  const SKIPS_NAMED = 3;        // a toast names this many skipped files, then says how many more

  const nativePresetStore = Object.freeze({
    save: (name, overwrite) => callNative('savePreset', name, overwrite),
    rename: (from, to) => callNative('renamePreset', from, to),
    remove: name => callNative('deletePreset', name),
  });

  const presetStore = () => (window.__JUCE__ ? nativePresetStore : browserPresetStore);

  let listTicket = 0;   // the latest list request; an answer to an earlier one is dropped (every change asks again)

  // A failed or garbled answer keeps the list the page has.
  function refreshUserPresets() {
    const ticket = ++listTicket;
    return callNative('listPresets').then(answer => {
      if (ticket !== listTicket) return;
      const { presets, skipped } = readPresetList(answer);
      if (!samePresets(presets, userPresets())) setUserPresets(presets);
      reportSkipped(skipped);
    }).catch(error => console.error('Vorn Riser: no se pudo leer la lista de presets', error));
  }

  // Entries that are not presets are left out; the rest is sorted by name. The plug-in sends each
  // preset's values as a list in the order of the answer's ids (a thousand presets cross in a third
  // of the text); values given by ID are taken as well.
  function readPresetList(answer) {
    if (!answer || typeof answer !== 'object' || !Array.isArray(answer.presets)) throw new Error('la respuesta no trae la lista de presets');
    const ids = Array.isArray(answer.ids) && answer.ids.every(id => typeof id === 'string') ? answer.ids : null;
    const byId = entry => (ids && entry && Array.isArray(entry.values) && entry.values.length === ids.length
      ? { name: entry.name, values: Object.fromEntries(ids.map((id, i) => [id, entry.values[i]])), take: entry.take }
      : entry);
    const presets = sortedPresets(answer.presets.map(byId).map(userPresetFrom).filter(Boolean));
    const skipped = (Array.isArray(answer.skipped) ? answer.skipped : [])
      .filter(entry => entry && typeof entry.file === 'string' && entry.file)
      .map(({ file, reason }) => ({ file, reason }));
    return { presets, skipped };
  }

  const reportedSkips = new Set();   // files already named in a toast during this visit

  // Files the store could not read are named once a visit, not at every look at the list.
  function reportSkipped(skipped) {
    const fresh = [];
    for (const entry of skipped) {
      if (reportedSkips.has(entry.file)) continue;
      reportedSkips.add(entry.file);
      fresh.push(entry);
    }
    if (fresh.length) showToast(skippedText(fresh));
  }

  const PRESET_FILE_SHOWN = 60;      // characters of a skipped file's name in a toast
  function shortFileName(file) {
    const chars = [...file];
    return chars.length > PRESET_FILE_SHOWN ? chars.slice(0, PRESET_FILE_SHOWN - 1).join('') + '…' : file;
  }

  function skippedText(skipped) {
    const { skipReasons } = TEXTS.presets;
    if (skipped.length === 1) {
      const { file, reason } = skipped[0];
      return say(TEXTS.presets.skippedOne, shortFileName(file), skipReasons[Object.hasOwn(skipReasons, reason) ? reason : 'damaged']);
    }
    const named = skipped.slice(0, SKIPS_NAMED).map(entry => `«${shortFileName(entry.file)}»`);
    return say(TEXTS.presets.skippedMany, say(TEXTS.presets.skippedNames, named, skipped.length - named.length));
  }

  // In a browser the presets live in local storage as { version: 1, presets: [{ name, values, take }] }
  // (entries from before takes have none).
  // The page's own list is the copy in memory, which outlives storage that cannot be written.
  // Stored entries that cannot be read are named once and written back as they were.
  let unreadBrowserPresets = [];

  function loadBrowserPresets() {
    let text = null;
    try {
      text = localStorage.getItem(USER_PRESETS_KEY);
    } catch {
      return;            // no usable storage: the presets last as long as the page
    }
    if (text === null) return;
    let stored = null;
    try {
      stored = JSON.parse(text);
    } catch {
      // Damaged: told below.
    }
    if (stored && typeof stored === 'object' && Number.isInteger(stored.version) && stored.version > USER_PRESETS_VERSION) {
      showToast(say(TEXTS.presets.storageFuture));
      return;
    }
    if (!stored || typeof stored !== 'object' || stored.version !== USER_PRESETS_VERSION || !Array.isArray(stored.presets)) {
      showToast(say(TEXTS.presets.storageDamaged));
      return;
    }
    const presets = [];
    const skipped = [];
    stored.presets.forEach((entry, i) => {
      const preset = userPresetFrom(entry);
      if (preset) {
        presets.push(preset);
        return;
      }
      unreadBrowserPresets.push(entry);
      const named = entry && typeof entry.name === 'string' && entry.name.trim();
      skipped.push({ file: named ? entry.name : say(TEXTS.presets.unnamed, i + 1), reason: 'damaged' });
    });
    setUserPresets(sortedPresets(presets));
    reportSkipped(skipped);
  }

  // Writes the whole list; '' when it is stored, otherwise the toast that says it is not.
  function writeBrowserPresets(list) {
    try {
      const presets = [...list.map(p => ({ name: p.name, values: p.v, take: p.take })), ...unreadBrowserPresets];
      localStorage.setItem(USER_PRESETS_KEY, JSON.stringify({ version: USER_PRESETS_VERSION, presets }));
      return '';
    } catch (error) {
      console.warn('Vorn Riser: no se pudieron guardar los presets en el navegador', error);
      return say(TEXTS.presets.notStored);
    }
  }

  const makeUserPreset = (name, values, take) => Object.freeze({ name, cat: USER_CATEGORY, v: Object.freeze({ ...values }), take });
  const renamedIn = (list, from, to) => sortedPresets(list.map(p => (p.name === from ? makeUserPreset(to, p.v, p.take) : p)));
  const withoutPreset = (list, name) => Object.freeze(list.filter(p => p.name !== name));

  // The same rules and answers as the native side, over the page's own list.
  const browserPresetStore = Object.freeze({
    async save(raw, overwrite) {
      const { name, error } = checkPresetName(raw);
      if (error) return { ok: false, name, exists: false, error };
      const list = userPresets();
      if (!overwrite && list.some(p => sameName(p.name, name))) return { ok: false, name, exists: true, error: '' };
      const warning = writeBrowserPresets(withPreset(list, makeUserPreset(name, currentValues(), vorn.state.take)));
      return { ok: true, name, exists: false, error: '', warning };
    },
    async rename(from, raw) {
      const { name, error } = checkPresetName(raw);
      if (error) return { ok: false, name, exists: false, error };
      const list = userPresets();
      if (!list.some(p => p.name === from)) return { ok: false, name, exists: false, error: say(TEXTS.presets.gone) };
      if (list.some(p => p.name !== from && sameName(p.name, name))) return { ok: false, name, exists: true, error: '' };
      return { ok: true, name, exists: false, error: '', warning: writeBrowserPresets(renamedIn(list, from, name)) };
    },
    async remove(name) {
      const list = userPresets();
      if (!list.some(p => p.name === name)) return { ok: false, error: say(TEXTS.presets.gone) };
      return { ok: true, error: '', warning: writeBrowserPresets(withoutPreset(list, name)) };
    },
  });

  Object.assign(vorn, {
    loadBrowserPresets, makeUserPreset, presetStore, refreshUserPresets, renamedIn, withoutPreset,
  });
})();
