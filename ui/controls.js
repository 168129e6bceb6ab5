// The controls: the listboxes (the key and size pickers), the knobs and the faders.
// Uses texts.js, model.js, page.js and help.js; through vorn, bridge.js (the host's gestures).
(() => {
  'use strict';
  const { say, TEXTS } = vorn;   // texts.js
  const {
    clamp, DEFAULTS, FADERS, fmtCurve, fmtHz, fmtOut, fmtRate, fmtSemitones, KEYS, LAYER_ORDER, LAYER_UI, pct,
    RANGES, setParam,
  } = vorn;   // model.js
  const { $, pageBox, pagePoint, setText } = vorn;   // page.js
  const { focusLearn } = vorn;   // help.js

  /* Pickers: the key and the size */
  // A button and the list of choices it opens, in the page's own style. The list takes the keys of
  // a listbox: the arrows, Home and End move, Enter and Space choose, Escape closes and gives the
  // focus back to the button, a typed letter jumps to the next choice that starts with it; Tab, or a
  // click outside, closes it. choices() lists { value, label }; choose(value) takes a new choice.

  const TYPEAHEAD_MS = 700;     // letters typed within this time make one search

  // WebKitGTK names Shift+Tab (GTK's ISO_Left_Tab) "Unidentified"; its key code is still Tab.
  const isTab = e => e.key === 'Tab' || e.code === 'Tab';
  const pickers = [];

  function makePicker({ button, list, choices, current, choose }) {
    let shown = [];             // the choices as listed while open
    let active = 0;
    let typed = '';
    let typedAt = 0;

    const isOpen = () => !list.hidden;

    function setActive(index) {
      const options = [...list.children];
      if (!options.length) return;
      active = clamp(index, 0, options.length - 1);
      options.forEach((option, i) => option.classList.toggle('active', i === active));
      list.setAttribute('aria-activedescendant', options[active].id);
      // Only the list scrolls to it: the plug-in's window must not scroll.
      const option = options[active];
      if (option.offsetTop < list.scrollTop) list.scrollTop = option.offsetTop;
      else if (option.offsetTop + option.offsetHeight > list.scrollTop + list.clientHeight) list.scrollTop = option.offsetTop + option.offsetHeight - list.clientHeight;
    }

    function open() {
      shown = choices();
      const now = current();
      list.replaceChildren(...shown.map((choice, i) => {
        const option = document.createElement('div');
        option.id = `${list.id}-${i}`;
        option.setAttribute('role', 'option');
        option.setAttribute('aria-selected', String(choice.value === now));
        option.textContent = choice.label;
        return option;
      }));
      list.classList.remove('above');
      list.hidden = false;
      button.setAttribute('aria-expanded', 'true');
      // Under the button, or over it when the window has no room below and more above.
      const room = document.scrollingElement.clientHeight / vorn.zoom;
      const opener = pageBox(button);
      if (pageBox(list).bottom > room && opener.top > room - opener.bottom) list.classList.add('above');
      typed = '';
      setActive(Math.max(0, shown.findIndex(choice => choice.value === now)));
      list.focus({ preventScroll: true });
    }

    function close({ refocus = true } = {}) {
      if (!isOpen()) return;
      list.hidden = true;
      button.setAttribute('aria-expanded', 'false');
      list.removeAttribute('aria-activedescendant');
      if (refocus) button.focus({ preventScroll: true });
    }

    function pick(index) {
      const choice = shown[index];
      close();
      if (choice && choice.value !== current()) choose(choice.value);
    }

    // The same letter again moves on to the next choice that starts with it; more letters narrow it.
    function typeAhead(letter) {
      const now = performance.now();
      typed = now - typedAt > TYPEAHEAD_MS ? letter : typed + letter;
      typedAt = now;
      const repeated = [...typed].every(ch => ch === typed[0]);
      const prefix = repeated ? typed[0] : typed;
      const from = repeated ? active + 1 : active;
      for (let k = 0; k < shown.length; k++) {
        const i = (from + k) % shown.length;
        if (shown[i].label.toLowerCase().startsWith(prefix)) {
          setActive(i);
          return;
        }
      }
    }

    button.addEventListener('click', () => (isOpen() ? close() : open()));
    button.addEventListener('keydown', e => {
      if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
      e.preventDefault();
      open();
    });
    list.addEventListener('keydown', e => {
      const moves = { ArrowDown: active + 1, ArrowUp: active - 1, Home: 0, End: shown.length - 1, PageDown: active + 5, PageUp: active - 5 };
      if (Object.hasOwn(moves, e.key)) {
        e.preventDefault();
        setActive(moves[e.key]);
      } else if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        pick(active);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();        // nothing else closes with it
        close();
      } else if (isTab(e)) {
        close();                    // from the button, Tab goes on as it would have
      } else if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
        e.preventDefault();
        typeAhead(e.key.toLowerCase());
      }
    });
    list.addEventListener('click', e => {
      const option = e.target.closest('[role="option"]');
      if (option) pick([...list.children].indexOf(option));
    });
    list.addEventListener('pointermove', e => {
      const option = e.target.closest('[role="option"]');
      const index = option ? [...list.children].indexOf(option) : -1;
      if (index >= 0 && index !== active) setActive(index);
    });
    list.addEventListener('focusout', e => {
      if (!button.contains(e.relatedTarget) && !list.contains(e.relatedTarget)) close({ refocus: false });
    });
    const picker = { button, list, close };
    pickers.push(picker);
    return picker;
  }

  function renderKeyPicker() {
    const key = Math.round(vorn.state.key);
    setText($('keySelect'), KEYS[key] ?? '');
    $('keySelect').dataset.value = String(key);
  }

  /* ══════════════ Controls: knobs and faders ══════════════ */

  const SVG_NS = 'http://www.w3.org/2000/svg';
  const DRAG_PX = 180;          // pixels of travel for the whole range
  const FINE_DRAG_PX = 600;     // the same with Shift held
  const knobs = {};             // parameter ID → the parts of its knob on the page
  const faders = {};

  // wheel: the value one wheel notch moves (a hundredth of the range unless given; stepped knobs one step).
  const KNOB_DEFS = Object.freeze({
    rise: { fmt: pct, small: true },
    reverb: { fmt: pct, small: true },
    out: { fmt: fmtOut, small: true, wheel: 0.5 },
    rateStart: { fmt: fmtRate, stepped: true },
    rateEnd: { fmt: fmtRate, stepped: true },
    rateCurve: { fmt: fmtCurve, bipolar: true },
    rateDecay: { fmt: pct },
    rateTone: { fmt: pct },
    pitchStart: { fmt: fmtSemitones, bipolar: true, wheel: 1 },
    pitchEnd: { fmt: fmtSemitones, bipolar: true, wheel: 1 },
    pitchCurve: { fmt: fmtCurve, bipolar: true },
    pitchWidth: { fmt: pct },
    pitchFilter: { fmt: pct },
    noiseStart: { fmt: fmtHz },
    noiseEnd: { fmt: fmtHz },
    noiseCurve: { fmt: fmtCurve, bipolar: true },
    noiseRes: { fmt: pct },
    noiseWidth: { fmt: pct },
  });

  const FADER_WHEEL = 0.01;     // a fader's move per wheel notch

  function svgEl(tag, attrs) {
    const el = document.createElementNS(SVG_NS, tag);
    for (const [name, value] of Object.entries(attrs)) el.setAttribute(name, String(value));
    return el;
  }

  function polar(angle, radius) {
    const a = (angle - 90) * Math.PI / 180;
    return [50 + radius * Math.cos(a), 50 + radius * Math.sin(a)];
  }

  function arcPath(from, to, radius) {
    if (Math.abs(to - from) < 0.5) return '';
    const [x0, y0] = polar(from, radius);
    const [x1, y1] = polar(to, radius);
    const large = Math.abs(to - from) > 180 ? 1 : 0;
    const sweep = to > from ? 1 : 0;
    return `M${x0.toFixed(2)} ${y0.toFixed(2)}A${radius} ${radius} 0 ${large} ${sweep} ${x1.toFixed(2)} ${y1.toFixed(2)}`;
  }

  function valueAngle(key, v) {
    const [min, max] = RANGES[key];
    return -135 + (v - min) / (max - min) * 270;
  }

  function buildKnob(key, container) {
    const def = KNOB_DEFS[key];
    const [min, max] = RANGES[key];
    const root = document.createElement('div');
    root.className = def.small ? 'knob small' : 'knob';
    root.dataset.help = key;
    root.dataset.knob = key;
    const label = document.createElement('div');
    label.className = 'knob-label';
    const name = TEXTS.knobs[key];
    label.textContent = name;

    // The three layers' knobs share their labels, so the accessible name also says the layer.
    const layer = LAYER_ORDER.find(l => LAYER_UI[l].knobs.includes(key));
    const dial = document.createElement('div');
    dial.className = 'dial';
    dial.tabIndex = 0;
    dial.setAttribute('role', 'slider');
    dial.setAttribute('aria-label', layer ? say(TEXTS.layerControl, name, TEXTS.layers[layer].name) : name);
    dial.setAttribute('aria-valuemin', String(min));
    dial.setAttribute('aria-valuemax', String(max));

    const svg = svgEl('svg', { viewBox: '0 0 100 100', 'aria-hidden': 'true' });
    const track = svgEl('path', { class: 'k-track', d: arcPath(-135, 135, 45) });
    const arc = svgEl('path', { class: 'k-arc', d: '' });
    const ring = svgEl('circle', { class: 'k-ring', cx: 50, cy: 50, r: 37 });
    const face = svgEl('circle', { cx: 50, cy: 50, r: 30, fill: 'url(#faceGrad)', filter: 'url(#grain)' });
    const rotor = svgEl('g', { 'clip-path': 'url(#knobClip)' });
    rotor.append(
      svgEl('rect', { x: 40, y: 10, width: 20, height: 80, rx: 2, fill: 'url(#barGrad)' }),
      svgEl('ellipse', { cx: 50, cy: 56, rx: 9, ry: 14, fill: 'url(#sheen)' }),
      svgEl('line', { class: 'k-pointer', x1: 50, y1: 48, x2: 50, y2: 17 }));
    svg.append(track, arc, ring, face, rotor);
    dial.append(svg);

    const value = document.createElement('div');
    value.className = 'knob-val';
    root.append(label, dial, value);
    container.append(root);

    knobs[key] = { root, dial, arc, rotor, value };
    wireKnob(key, dial);
    renderKnob(key);
  }

  function renderKnob(key) {
    const knob = knobs[key];
    if (!knob || !knob.root.isConnected) return;
    const def = KNOB_DEFS[key];
    const v = vorn.state[key];
    const angle = valueAngle(key, v);
    knob.arc.setAttribute('d', arcPath(def.bipolar ? 0 : -135, angle, 45));
    knob.rotor.setAttribute('transform', `rotate(${angle.toFixed(2)} 50 50)`);
    const text = def.fmt(v);
    knob.value.textContent = text;
    knob.dial.setAttribute('aria-valuenow', String(v));
    knob.dial.setAttribute('aria-valuetext', text);
  }

  // A knob's value for a raw one: clamped to its range; stepped knobs only take whole steps.
  function knobValueFor(key, raw) {
    const [min, max] = RANGES[key];
    const v = clamp(raw, min, max);
    return KNOB_DEFS[key].stepped ? Math.round(v) : v;
  }

  function setKnobValue(key, raw) {
    setParam(key, knobValueFor(key, raw));
  }

  const KEY_UNITS = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1, PageUp: 4, PageDown: -4 };

  function wireKnob(key, dial) {
    const def = KNOB_DEFS[key];
    const [min, max] = RANGES[key];
    const span = max - min;
    let drag = null;

    dial.addEventListener('pointerdown', e => {
      if (e.button !== 0) return;
      dial.focus({ preventScroll: true });
      dial.setPointerCapture(e.pointerId);
      drag = { pointer: e.pointerId, y: pagePoint(e)[1], value: vorn.state[key], raw: vorn.state[key], fine: e.shiftKey };
      vorn.dragStart(key);
      focusLearn(key);
    });
    dial.addEventListener('pointermove', e => {
      if (!drag || e.pointerId !== drag.pointer) return;
      const y = pagePoint(e)[1];
      if (e.shiftKey !== drag.fine) {
        // Re-anchor so pressing or releasing Shift mid-drag does not make the value jump.
        drag = { ...drag, y, value: drag.raw, fine: e.shiftKey };
      }
      const travel = drag.fine ? FINE_DRAG_PX : DRAG_PX;
      drag.raw = clamp(drag.value + (drag.y - y) / travel * span, min, max);
      setKnobValue(key, drag.raw);
    });
    const endDrag = e => {
      if (!drag || e.pointerId !== drag.pointer) return;
      drag = null;
      vorn.dragEnd(key);
    };
    dial.addEventListener('pointerup', endDrag);
    dial.addEventListener('pointercancel', endDrag);
    dial.addEventListener('lostpointercapture', endDrag);

    dial.addEventListener('dblclick', () => setParam(key, DEFAULTS[key]));

    const notch = def.stepped ? 1 : def.wheel ?? span / 100;
    onWheelNotch(dial, key, up => knobValueFor(key, vorn.state[key] + (up ? notch : -notch)));

    dial.addEventListener('keydown', e => {
      const units = KEY_UNITS[e.key];
      if (!units) return;
      e.preventDefault();
      const unit = def.stepped ? 1 : span / (e.shiftKey ? 100 : 25);
      setKnobValue(key, vorn.state[key] + units * unit);
    });
  }

  // One wheel event is one notch, whatever its delta (wheels and systems report a notch as 3 lines,
  // 100 or 120 pixels): it moves the control one fine step (valueAfter gives the value, up or
  // down), as one gesture for the host; at the end of the range it sends nothing. The page itself
  // does not scroll under a control.
  function onWheelNotch(el, key, valueAfter) {
    el.addEventListener('wheel', e => {
      e.preventDefault();
      if (e.deltaY === 0) return;
      const value = valueAfter(e.deltaY < 0);
      if (value === vorn.state[key]) return;
      vorn.dragStart(key);
      setParam(key, value);
      vorn.dragEnd(key);
    }, { passive: false });
  }

  function buildFader({ key, layer }, container) {
    const label = TEXTS.layers[layer].name;
    const root = document.createElement('div');
    root.className = 'fader';
    root.dataset.help = key;
    const track = document.createElement('div');
    track.className = 'fader-track';
    track.tabIndex = 0;
    track.setAttribute('role', 'slider');
    track.setAttribute('aria-label', say(TEXTS.fader, label));
    track.setAttribute('aria-valuemin', '0');
    track.setAttribute('aria-valuemax', '1');
    for (const part of ['fader-line', 'fader-fill', 'fader-cap']) {
      const el = document.createElement('div');
      el.className = part;
      track.append(el);
    }
    const name = document.createElement('div');
    name.className = 'fader-name';
    name.textContent = label;
    const value = document.createElement('div');
    value.className = 'fader-val';
    root.append(track, name, value);
    container.append(root);
    faders[key] = { root, track, value };
    wireFader(key, track);
  }

  function renderFader(key) {
    const fader = faders[key];
    if (!fader) return;
    const v = vorn.state[key];
    fader.track.style.setProperty('--v', String(clamp(v, 0, 1)));
    fader.value.textContent = pct(v);
    fader.track.setAttribute('aria-valuenow', v.toFixed(2));
    fader.track.setAttribute('aria-valuetext', pct(v));
    const layer = FADERS.find(f => f.key === key);
    fader.root.classList.toggle('dim', !vorn.state[layer.on]);
  }

  function wireFader(key, track) {
    let pointer = null;
    const valueAt = e => {
      const box = pageBox(track);
      return clamp(1 - (pagePoint(e)[1] - box.top - 8) / (box.height - 16), 0, 1);
    };
    track.addEventListener('pointerdown', e => {
      if (e.button !== 0) return;
      track.focus({ preventScroll: true });
      track.setPointerCapture(e.pointerId);
      pointer = e.pointerId;
      vorn.dragStart(key);
      setParam(key, valueAt(e));
    });
    track.addEventListener('pointermove', e => {
      if (e.pointerId === pointer) setParam(key, valueAt(e));
    });
    const endDrag = e => {
      if (e.pointerId !== pointer) return;
      pointer = null;
      vorn.dragEnd(key);
    };
    track.addEventListener('pointerup', endDrag);
    track.addEventListener('pointercancel', endDrag);
    track.addEventListener('lostpointercapture', endDrag);
    onWheelNotch(track, key, up => clamp(vorn.state[key] + (up ? FADER_WHEEL : -FADER_WHEEL), 0, 1));
    track.addEventListener('keydown', e => {
      const units = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
      if (!units) return;
      e.preventDefault();
      setParam(key, clamp(vorn.state[key] + units * 0.02, 0, 1));
    });
  }

  Object.assign(vorn, {
    buildFader, buildKnob, isTab, knobs, makePicker, pickers, renderFader, renderKeyPicker, renderKnob,
  });
})();
