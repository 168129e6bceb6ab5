// Help: the learn panel, the highlight on the control it explains, and the step-by-step guide.
// Uses texts.js, model.js and page.js; through vorn, bridge.js (preferences, the window's height).
(() => {
  'use strict';
  const { say, TEXTS } = vorn;   // texts.js
  const { update } = vorn;   // model.js
  const { $, pageBox, pluginEl, scrollPosition, scrollToPage, setText } = vorn;   // page.js

  /* ══════════════ Help ══════════════ */
  // Hovered and pressed controls name their help key here; the learn panel shows the text.

  // The start, end and curve knobs of every layer share the hit layer's texts.
  const LEARN = Object.freeze({
    ...TEXTS.learn,
    ...Object.fromEntries(['pitch', 'noise'].flatMap(layer =>
      ['Start', 'End', 'Curve'].map(part => [layer + part, TEXTS.learn['rate' + part]]))),
  });

  // What each of the guide's steps lights up above the dark layer, by element id.
  const GUIDE_SPOTS = Object.freeze([
    ['preset'], ['transport'], ['preset'], ['layerTabs', 'layerBox'], ['curveBox'], ['mixBox', 'tailGroup'], ['transport'],
  ].map(ids => Object.freeze(ids)));

  const HOVER_SETTLE_MS = 300;  // how long the pointer rests on another control before the panel follows it

  let learnKey = 'intro';
  let highlighted = null;
  let hoverTimer = 0;       // a pending move of the highlight and text to another control
  let guideStep = -1;       // -1 while the guide is closed
  let guideOpener = null;   // what had the focus when the guide opened
  let spotted = [];

  function focusLearn(key) {
    if (!Object.hasOwn(LEARN, key)) return;
    learnKey = key;
    renderLearn();
  }

  function renderLearn() {
    const [title, text] = say(LEARN[learnKey]);
    setText($('learnKey'), title);
    setText($('learnText'), text);
  }

  function setHighlight(el) {
    clearTimeout(hoverTimer);
    if (highlighted) highlighted.classList.remove('hl');
    highlighted = el;
    if (el) el.classList.add('hl');
    pluginEl.classList.toggle('hl-curve', el === $('curveBox'));
  }

  // The first control hovered is explained at once. Moving on to another one, the panel keeps the
  // last text until the pointer has rested there a moment, so crossing controls on the way to the
  // learn panel does not replace what the user wanted to read.
  function hoverHelp(target) {
    clearTimeout(hoverTimer);
    if (!target || target === highlighted) return;
    const settle = () => {
      setHighlight(target);
      focusLearn(target.dataset.help);
    };
    if (highlighted) hoverTimer = setTimeout(settle, HOVER_SETTLE_MS);
    else settle();
  }

  function renderHelp() {
    const button = $('guideBtn');
    button.classList.toggle('round', vorn.state.guideSeen);
    if (vorn.state.guideSeen) {
      setText(button, '?');
      button.setAttribute('aria-label', say(vorn.state.help ? TEXTS.help.switchOff : TEXTS.help.switchOn));
      button.setAttribute('aria-pressed', String(vorn.state.help));
    } else {
      setText(button, say(TEXTS.help.howTo));
      button.setAttribute('aria-label', say(TEXTS.help.howTo));
      button.removeAttribute('aria-pressed');
    }
    // Help off takes the learn panel and its guide button away: the guide gets its own button.
    $('guideAgain').hidden = !vorn.state.guideSeen || vorn.state.help;
    $('learn').hidden = !vorn.state.help;
    pluginEl.classList.toggle('help-on', vorn.state.help);
    if (!vorn.state.help) setHighlight(null);
    vorn.requestResize();
  }

  // The first click opens the guide; from then on the button switches help on and off.
  function onGuideButton() {
    if (!vorn.state.guideSeen) {
      update({ guideSeen: true, help: true });
      vorn.savePref('guideSeen', true);
      vorn.savePref('help', true);
      renderHelp();
      openGuide();
      return;
    }
    update({ help: !vorn.state.help });
    vorn.savePref('help', vorn.state.help);
    renderHelp();
  }

  const guideOpen = () => guideStep >= 0;

  function openGuide() {
    clearTimeout(hoverTimer);
    if (!guideOpen()) guideOpener = document.activeElement;
    guideStep = 0;
    $('guide').hidden = false;
    pluginEl.classList.add('guiding');
    renderGuide();
    $('guideNext').focus({ preventScroll: true });
  }

  // The focus goes back to where it was when the guide opened (the guide button when that is gone).
  function closeGuide() {
    guideStep = -1;
    $('guide').hidden = true;
    pluginEl.classList.remove('guiding', 'spot-curve');
    spotted.forEach(el => el.classList.remove('spot'));
    spotted = [];
    const back = guideOpener && guideOpener !== document.body && guideOpener.isConnected && !guideOpener.disabled &&
      !guideOpener.closest('[hidden]') ? guideOpener : $('guideBtn');
    guideOpener = null;
    back.focus({ preventScroll: true });
    // The plug-in window cannot be scrolled by its user: undo any scrolling the guide did.
    if (document.body.classList.contains('in-plugin')) window.scrollTo(0, 0);
  }

  // The guide is modal for the keyboard: Tab and Shift+Tab go round its own buttons.
  function trapGuideFocus(e) {
    const buttons = [...$('guide').querySelectorAll('button:not(:disabled)')];
    const first = buttons[0];
    const last = buttons[buttons.length - 1];
    const inside = $('guide').contains(document.activeElement);
    if (inside && document.activeElement !== (e.shiftKey ? first : last)) return;
    e.preventDefault();
    (e.shiftKey ? last : first).focus({ preventScroll: true });
  }

  // Inside the plug-in the window's own frames take three Tab stops that show nothing after the
  // page's last control: Tab goes round the page's controls instead.
  function cycleTab(e) {
    const stops = [...pluginEl.querySelectorAll('button, input, [tabindex]')]
      .filter(el => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length > 0);
    if (!stops.length) return;
    const [first, last] = [stops[0], stops[stops.length - 1]];
    if (document.activeElement !== (e.shiftKey ? first : last)) return;
    e.preventDefault();
    (e.shiftKey ? last : first).focus();
  }

  function renderGuide() {
    const step = say(TEXTS.steps[guideStep]);
    const steps = TEXTS.steps.length;
    spotted.forEach(el => el.classList.remove('spot'));
    spotted = GUIDE_SPOTS[guideStep].map($).filter(Boolean);
    spotted.forEach(el => el.classList.add('spot'));

    pluginEl.classList.toggle('spot-curve', spotted.includes($('curveBox')));

    $('guideCount').textContent = say(TEXTS.guide.count, guideStep + 1, steps);
    $('guideTitle').textContent = step.title;
    $('guideText').textContent = step.text;
    $('guideDots').replaceChildren(...TEXTS.steps.map((_, i) => {
      const dot = document.createElement('span');
      if (i <= guideStep) dot.className = 'lit';
      return dot;
    }));
    const prev = $('guidePrev');
    prev.disabled = guideStep === 0;
    if (prev.disabled && document.activeElement === prev) $('guideNext').focus();
    $('guideNext').textContent = say(guideStep === steps - 1 ? TEXTS.guide.done : TEXTS.guide.next);
    placeGuide();
  }

  const GUIDE_MARGIN = 16;      // between the dialog and the panel's (or the window's) edge
  const GUIDE_CLEARANCE = 8;    // between the dialog and what it lights up
  const SPOT_RING = 2;          // the ring round a lit-up region, outside its box

  // The dialog has one place for every step, just under the layer tabs, so "Siguiente" stays under
  // the pointer from step to step; only a step whose lit-up region it would cover there puts it
  // 16 px above the panel's bottom edge. Both are measured on the part of the panel that is in the
  // window (with the panel's top scrolled away, 16 px below the window's top). A region beside the
  // dialog is clear of it. The page scrolls only when that leaves the lit-up region out of the
  // window or under the dialog, and then as little as it can: to where both are in view with the
  // dialog in its own place, else at the bottom. Where the window is too short for both, the dialog
  // stays whole and the region shows from its top edge, as much of it as fits beside the dialog,
  // wherever that puts the dialog.
  // Everything is measured in the page's own pixels (see Scale).
  function placeGuide() {
    const dialog = $('guide');
    // The scrolling element is the root, or the body when a browser opens the file itself (it has
    // no document type line, so the browser is in quirks mode): either way the window's measures.
    const scroller = document.scrollingElement;
    const view = scroller.clientHeight / vorn.zoom;
    const height = dialog.offsetHeight;
    const scrolled = scrollPosition();
    const maxScroll = Math.max(0, (scroller.scrollHeight - scroller.clientHeight) / vorn.zoom);
    // Page coordinates, which scrolling does not change.
    const box = pageBox(pluginEl);
    const panel = { top: box.top + scrolled, bottom: box.bottom + scrolled };
    const home = pageBox($('layerTabs')).bottom - box.top + SPOT_RING + GUIDE_CLEARANCE;
    const centre = box.left + pluginEl.clientLeft + pluginEl.clientWidth / 2;
    const across = { left: centre - dialog.offsetWidth / 2 - GUIDE_CLEARANCE, right: centre + dialog.offsetWidth / 2 + GUIDE_CLEARANCE };
    const lit = spotted.map(pageBox).map(r => ({
      top: r.top + scrolled - SPOT_RING, bottom: r.bottom + scrolled + SPOT_RING, left: r.left - SPOT_RING, right: r.right + SPOT_RING,
    }));
    const litTop = Math.min(...lit.map(r => r.top));
    const litHeight = lit.reduce((sum, r) => sum + r.bottom - r.top, 0);

    // The dialog's top edge in each place with the page scrolled to y.
    const dialogTop = (side, y) => side === 'bottom'
      ? Math.min(panel.bottom, y + view) - GUIDE_MARGIN - height
      : Math.max(panel.top + home, y + GUIDE_MARGIN);
    // How much of the lit-up regions shows in the window, clear of the dialog, with the page
    // scrolled to y; -1 when the dialog would not be whole in the window and on the panel.
    const shown = (side, y) => {
      const top = dialogTop(side, y);
      if (top < Math.max(y, panel.top) || top + height > Math.min(y + view, panel.bottom)) return -1;
      let seen = 0;
      for (const r of lit) {
        const from = Math.max(r.top, y);
        const to = Math.min(r.bottom, y + view);
        if (to <= from) continue;
        if (r.right <= across.left || r.left >= across.right) {
          seen += to - from;
          continue;
        }
        const above = Math.min(to, top - GUIDE_CLEARANCE) - from;
        const below = to - Math.max(from, top + height + GUIDE_CLEARANCE);
        seen += Math.max(0, above, below);
      }
      return seen;
    };

    // Every scroll position in either place, ranked by: the dialog whole in view; the regions whole
    // in view and clear of it; the whole panel in view; the regions' top edge (the first heading) in
    // view; the most of the regions shown; the dialog in its own place; the least scrolling.
    const rank = (side, y) => {
      const seen = shown(side, y);
      const wholeRegion = seen >= litHeight - 0.5 * lit.length;
      const wholePanel = panel.top >= y && panel.bottom <= y + view;
      const regionTop = !lit.length || y <= litTop;
      return [seen >= 0, wholeRegion, wholePanel, regionTop, Math.min(seen, litHeight), side === 'home', -Math.abs(y - scrolled)].map(Number);
    };
    const ahead = (a, b) => {
      const i = a.findIndex((value, k) => value !== b[k]);
      return i >= 0 && a[i] > b[i];
    };
    let best = { side: 'home', y: scrolled, rank: rank('home', scrolled) };
    for (const side of ['home', 'bottom']) {
      for (let y = 0; y <= maxScroll; y++) {
        const r = rank(side, y);
        if (ahead(r, best.rank)) best = { side, y, rank: r };
      }
    }
    if (Math.abs(best.y - scrolled) > 0.01) scrollToPage(best.y);
    dialog.style.top = dialogTop(best.side, best.y) - panel.top - pluginEl.clientTop + 'px';
    dialog.style.bottom = 'auto';
  }

  function stepGuide(direction) {
    if (!guideOpen()) return;
    const next = guideStep + direction;
    if (next >= TEXTS.steps.length) closeGuide();
    else {
      guideStep = Math.max(0, next);
      renderGuide();
    }
  }

  Object.assign(vorn, {
    closeGuide, cycleTab, focusLearn, guideOpen, hoverHelp, onGuideButton, openGuide, placeGuide, renderGuide,
    renderHelp, renderLearn, setHighlight, stepGuide, trapGuideFocus,
  });
})();
