// The preset browser and "Mis presets": the lists, the form that saves, renames and deletes, and
// the switch that keeps key and output.
// Uses texts.js, model.js, page.js, view.js, bridge.js and stores.js.
(() => {
  'use strict';
  const { say, TEXTS } = vorn;   // texts.js
  const {
    CATEGORIES, checkPresetName, currentUserPreset, currentValues, isUserPreset, KEPT_BY_LOCK, PRESETS,
    recogniseCustom, sameName, setUserPresets, update, userPresets, withPreset,
  } = vorn;   // model.js
  const { $, pluginEl, showToast } = vorn;   // page.js
  const { renderPresetLabel } = vorn;   // view.js
  const { bridge, savePref } = vorn;   // bridge.js
  const { makeUserPreset, presetStore, refreshUserPresets, renamedIn, withoutPreset } = vorn;   // stores.js

  /* Preset browser */

  function presetButton(preset, index) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.preset = String(index);
    button.textContent = preset.name;
    button.title = preset.name;
    return button;
  }

  // The factory columns are built once and the user's list whenever it has changed, each in one
  // go; otherwise only the current preset's mark moves. A thousand presets open in a few ms.
  const USER_BLOCK = 40;        // user presets per block of the list (see .user-block)
  let menuBuilt = false;
  let menuListShown = null;     // the preset list that the user's part of the browser shows

  function renderMenu() {
    const menu = $('presetMenu');
    if (menu.hidden) return;
    if (!menuBuilt) {
      menu.prepend(...CATEGORIES.map(cat => {
        const col = document.createElement('div');
        col.className = 'menu-col';
        const title = document.createElement('h3');
        title.textContent = cat;
        col.append(title);
        PRESETS.forEach((preset, index) => {
          if (preset.cat === cat) col.append(presetButton(preset, index));
        });
        return col;
      }));
      menuBuilt = true;
    }
    if (menuListShown !== vorn.presetList) {
      const items = document.createDocumentFragment();
      for (let start = PRESETS.length; start < vorn.presetList.length; start += USER_BLOCK) {
        const block = document.createElement('div');
        block.className = 'user-block';
        const end = Math.min(start + USER_BLOCK, vorn.presetList.length);
        for (let i = start; i < end; i++) block.append(presetButton(vorn.presetList[i], i));
        items.append(block);
      }
      if (vorn.presetList.length === PRESETS.length) {
        const empty = document.createElement('p');
        empty.className = 'user-empty';
        empty.textContent = say(TEXTS.presets.empty);
        items.append(empty);
      }
      $('userPresetList').replaceChildren(items);
      menuListShown = vorn.presetList;
    }
    const marked = menu.querySelector('[aria-current="true"]');
    const current = vorn.state.preset >= 0 ? menu.querySelector(`[data-preset="${vorn.state.preset}"]`) : null;
    if (marked !== current) {
      if (marked) marked.removeAttribute('aria-current');
      if (current) current.setAttribute('aria-current', 'true');
    }
    renderUserActions();
  }

  // Renaming and deleting act on the current preset, so only a user preset offers them.
  function renderUserActions() {
    const own = isUserPreset(vorn.state.preset);
    $('renamePresetBtn').disabled = !own;
    $('deletePresetBtn').disabled = !own;
  }

  function renderKeepSwitch() {
    $('keepKeyOut').setAttribute('aria-checked', String(vorn.state.keepKeyOut));
  }

  function openMenu() {
    // 66 px from the panel's top sits just under a one-line top bar; when a narrow window wraps
    // the bar, the browser moves down so it never covers the stepper.
    const bar = pluginEl.querySelector('.topbar');
    $('presetMenu').style.top = Math.max(66, bar.offsetTop + bar.offsetHeight + 3) + 'px';
    $('presetMenu').hidden = false;
    $('presetBtn').setAttribute('aria-expanded', 'true');
    renderMenu();
    // Keyboard users land on the current preset, as in any dialog.
    const current = $('presetMenu').querySelector('[aria-current="true"]') || $('presetMenu').querySelector('button');
    current.focus();
    // Presets copied into the folder since the last look show up now.
    if (bridge.native.listPresets) refreshUserPresets();
  }

  // Focus that was inside the browser goes back to the preset button, never to the document.
  function closeMenu() {
    const menu = $('presetMenu');
    if (menu.hidden) return;
    const hadFocus = menu.contains(document.activeElement);
    closePresetForm({ refocus: false });
    menu.hidden = true;
    $('presetBtn').setAttribute('aria-expanded', 'false');
    if (hadFocus) $('presetBtn').focus({ preventScroll: true });
  }

  /* Mis presets: saving, renaming and deleting through the form inside the preset browser */
  // An inline form, never the browser's own prompt and confirm dialogs: the plug-in's web view
  // on Linux has none.

  let presetForm = null;    // { mode: 'save' | 'rename' | 'delete', target, replace, busy } while the form is open
  const FORM_OPENERS = Object.freeze({ save: 'savePresetBtn', rename: 'renamePresetBtn', delete: 'deletePresetBtn' });
  const FORM_ACTIONS = Object.freeze({ save: say(TEXTS.presets.save), rename: say(TEXTS.presets.rename), delete: say(TEXTS.presets.remove) });

  // Saving suggests the current user preset's own name, so keeping a change to it is two clicks;
  // renaming and deleting act on the current user preset.
  function openPresetForm(mode) {
    const target = currentUserPreset();
    if (mode !== 'save' && target === null) return;
    presetForm = { mode, target, replace: false, busy: false };
    const naming = mode !== 'delete';
    const input = $('presetNameInput');
    $('presetNameLabel').hidden = !naming;
    $('presetNameLabel').textContent = mode === 'rename' ? say(TEXTS.presets.newNameLabel) : say(TEXTS.presets.nameLabel);
    input.hidden = !naming;
    input.value = naming && target !== null ? target : '';
    $('presetFormOk').textContent = FORM_ACTIONS[mode];
    setFormMessage(mode === 'delete' ? say(TEXTS.presets.askDelete, target) : '');
    pluginEl.querySelector('.user-actions').hidden = true;
    $('presetForm').hidden = false;
    if (naming) {
      input.focus({ preventScroll: true });
      input.select();
    } else {
      $('presetFormOk').focus({ preventScroll: true });
    }
  }

  // The focus goes back to the button that opened the form, or to "Guardar como…" when that one
  // no longer applies (its preset is gone).
  function closePresetForm({ refocus = true } = {}) {
    if (!presetForm) return;
    const opener = $(FORM_OPENERS[presetForm.mode]);
    presetForm = null;
    $('presetForm').hidden = true;
    pluginEl.querySelector('.user-actions').hidden = false;
    renderUserActions();
    if (refocus) (opener.disabled ? $('savePresetBtn') : opener).focus({ preventScroll: true });
  }

  function setFormMessage(text) {
    $('presetFormMsg').textContent = text;
  }

  // An existing name turns the form into a question; changing the name takes it back.
  function askReplace(form, existing) {
    form.replace = true;
    $('presetFormOk').textContent = say(TEXTS.presets.replace);
    setFormMessage(say(TEXTS.presets.askReplace, existing));
  }

  function onPresetNameInput() {
    if (!presetForm) return;
    presetForm.replace = false;
    $('presetFormOk').textContent = FORM_ACTIONS[presetForm.mode];
    setFormMessage('');
  }

  // The page checks the name and asks about an existing one before the store is called; the
  // store checks again and has the last word.
  function submitPresetForm() {
    const form = presetForm;
    if (!form || form.busy) return;
    if (form.mode === 'delete') {
      runPresetChange(form, () => deleteUserPreset(form, form.target));
      return;
    }
    const { name, error } = checkPresetName($('presetNameInput').value);
    if (error) {
      setFormMessage(error);
      return;
    }
    const list = userPresets();
    if (form.mode === 'rename') {
      const taken = list.find(p => p.name !== form.target && sameName(p.name, name));
      if (name === form.target) closePresetForm();
      else if (taken) setFormMessage(say(TEXTS.presets.taken, taken.name));
      else runPresetChange(form, () => renameUserPreset(form, form.target, name));
      return;
    }
    const existing = list.find(p => sameName(p.name, name));
    if (existing && !form.replace) askReplace(form, existing.name);
    else runPresetChange(form, () => saveUserPreset(form, name, form.replace));
  }

  // One change at a time; the form stays open until it is answered.
  async function runPresetChange(form, change) {
    form.busy = true;
    try {
      await change();
    } finally {
      form.busy = false;
    }
  }

  const storedName = (result, fallback) => (typeof result.name === 'string' && result.name.trim() ? result.name : fallback);
  const answered = result => (result && typeof result === 'object' ? result : { ok: false, error: '' });

  // The store saves what sounds, which is what the page shows: the page keeps the same values and take.
  async function saveUserPreset(form, name, overwrite) {
    const values = currentValues();
    const { take } = vorn.state;
    let result;
    try {
      result = answered(await presetStore().save(name, overwrite));
    } catch (error) {
      presetChangeFailed(error, say(TEXTS.presets.saveFailed));
      return;
    }
    if (result.ok === true) {
      const saved = storedName(result, name);
      setUserPresets(withPreset(userPresets(), makeUserPreset(saved, values, take)), saved);
      update({ edited: false });
      renderPresetLabel();
      if (form === presetForm) closePresetForm();
      const marked = $('userPresetList').querySelector('[aria-current="true"]');
      if (marked) marked.scrollIntoView({ block: 'nearest' });
      showToast(result.warning || say(TEXTS.presets.saved));
      userPresetsChanged();
    } else if (result.exists === true && !overwrite) {
      // The page's list did not have it yet (a file copied into the folder): ask after all.
      if (form === presetForm) askReplace(form, name);
    } else {
      presetChangeFailed(result.error, say(TEXTS.presets.saveFailed));
    }
  }

  async function renameUserPreset(form, from, to) {
    let result;
    try {
      result = answered(await presetStore().rename(from, to));
    } catch (error) {
      presetChangeFailed(error, say(TEXTS.presets.renameFailed));
      return;
    }
    if (result.ok === true) {
      const name = storedName(result, to);
      const current = currentUserPreset();
      setUserPresets(renamedIn(userPresets(), from, name), current === from ? name : current);
      if (form === presetForm) closePresetForm();
      showToast(result.warning || say(TEXTS.presets.renamed, name));
      userPresetsChanged();
    } else if (result.exists === true) {
      if (form === presetForm) setFormMessage(say(TEXTS.presets.taken, to));
    } else {
      presetChangeFailed(result.error, say(TEXTS.presets.renameFailed));
    }
  }

  // The sound stays as it is; without its preset it is "Personalizado".
  async function deleteUserPreset(form, name) {
    let result;
    try {
      result = answered(await presetStore().remove(name));
    } catch (error) {
      presetChangeFailed(error, say(TEXTS.presets.deleteFailed));
      return;
    }
    if (result.ok === true) {
      setUserPresets(withoutPreset(userPresets(), name));
      if (form === presetForm) closePresetForm();
      showToast(result.warning || say(TEXTS.presets.deleted, name));
      userPresetsChanged();
    } else {
      presetChangeFailed(result.error, say(TEXTS.presets.deleteFailed));
    }
  }

  // The store's own words when it has them; the form stays open, so nothing typed is lost.
  function presetChangeFailed(error, fallback) {
    console.error('Vorn Riser: no se pudo cambiar Mis presets', error);
    showToast(typeof error === 'string' && error.trim() ? error : fallback);
    userPresetsChanged();
  }

  // Inside the plug-in the folder has the last word: the list is asked for again, and answers to
  // requests from before the change are dropped.
  function userPresetsChanged() {
    if (bridge.native.listPresets) refreshUserPresets();
  }

  // The lock is a preference. Turned on, it can make "Personalizado" a preset again; turned off,
  // a key or output that differs from the current preset's counts as an edit again.
  function toggleKeepKeyOut() {
    update({ keepKeyOut: !vorn.state.keepKeyOut });
    savePref('keepKeyOut', vorn.state.keepKeyOut);
    renderKeepSwitch();
    const preset = vorn.presetList[vorn.state.preset];
    if (!vorn.state.keepKeyOut && preset && KEPT_BY_LOCK.some(id => Math.abs(preset.v[id] - vorn.state[id]) >= 0.006)) update({ edited: true });
    recogniseCustom();
    renderPresetLabel();
    renderMenu();
  }

  Object.assign(vorn, {
    closeMenu, closePresetForm, FORM_OPENERS, onPresetNameInput, openMenu, openPresetForm, renderKeepSwitch,
    renderMenu, submitPresetForm, toggleKeepKeyOut,
  });

  // The open form, or null.
  Object.defineProperty(vorn, 'presetForm', { get: () => presetForm, enumerable: true });
})();
