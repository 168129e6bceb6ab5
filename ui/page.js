// The page's elements, its toasts and its scale: page pixels, the narrow layouts and the chosen size.
// Uses texts.js and model.js; through vorn, curve.js, help.js and bridge.js.
(() => {
  'use strict';
  const { say, TEXTS } = vorn;   // texts.js
  const { clamp } = vorn;   // model.js

  /* ══════════════ Elements, toasts and scale ══════════════ */

  const $ = id => document.getElementById(id);
  const pluginEl = $('plugin');

  let toastTimer = 0;
  // A newer toast replaces the text at once and gets its own full five seconds.
  function showToast(text) {
    const toast = $('toast');
    toast.textContent = text;
    toast.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { toast.hidden = true; }, 5000);
  }

  function setText(el, text) {
    if (el.textContent !== text) el.textContent = text;
  }

  /* Scale */
  // The whole page is drawn larger or smaller by the root's CSS zoom, which keeps text sharp and
  // lays nothing out anew. The page works in its own pixels (its layout at 100 %). Pointer positions
  // and the window's measures come in window pixels in every engine; element boxes and scroll
  // positions come in window pixels in Chromium but in the page's own pixels in WebKit.

  const SCALES = Object.freeze([75, 90, 100, 125, 150, 200]);   // percent, as the size picker offers them
  const SCALE_RANGE = Object.freeze([50, 200]);
  const NARROW_PX = 760;        // the page's widths for its narrow layouts
  const TINY_PX = 420;
  const PLUGIN_PX = 1000;       // the plug-in window's width in page pixels, at every scale
  let scale = 100;              // percent
  let zoom = 1;
  let boxUnit = 1;              // page pixels per unit of an element's box and of the scroll position

  const pagePoint = e => [e.clientX / zoom, e.clientY / zoom];
  const scrollPosition = () => window.scrollY * boxUnit;
  const scrollToPage = y => window.scrollTo(0, y / boxUnit);

  // An element's box in page pixels, from the window's top left corner.
  function pageBox(el) {
    const r = el.getBoundingClientRect();
    return {
      left: r.left * boxUnit, top: r.top * boxUnit, right: r.right * boxUnit, bottom: r.bottom * boxUnit,
      width: r.width * boxUnit, height: r.height * boxUnit,
    };
  }

  function applyScale(percent) {
    if (typeof percent !== 'number' || !Number.isFinite(percent)) return;
    const chosen = clamp(percent, SCALE_RANGE[0], SCALE_RANGE[1]);
    // The same scale lays out the same page: nothing is measured (a forced layout before the first frame).
    if (chosen === scale) return;
    scale = chosen;
    zoom = scale / 100;
    document.documentElement.style.zoom = zoom === 1 ? '' : String(zoom);
    // Which way this engine reports boxes: the panel's layout width against its box's.
    const ratio = pluginEl.offsetWidth / pluginEl.getBoundingClientRect().width;
    boxUnit = Math.abs(ratio - 1) <= Math.abs(ratio - 1 / zoom) ? 1 : 1 / zoom;
    fitLayout();
    renderScale();
    vorn.sizeCurve(vorn.canvas.clientWidth, vorn.canvas.clientHeight);
    if (vorn.guideOpen()) vorn.placeGuide();
  }

  // The narrow layouts follow the page's own width (CSS media queries would follow the window's).
  // The plug-in's window is 1000 page pixels wide: for the moment it takes to catch up with a new
  // scale it is another width, and the layout stays as it is.
  function fitLayout() {
    const width = document.body.classList.contains('in-plugin') ? PLUGIN_PX : window.innerWidth / zoom;
    document.documentElement.classList.toggle('narrow', width <= NARROW_PX);
    document.documentElement.classList.toggle('tiny', width <= TINY_PX);
  }

  function renderScale() {
    setText($('scaleBtn'), say(TEXTS.scaleValue, scale));
  }

  // Inside the plug-in the native side resizes its window, remembers the size and answers the
  // scale it applied; in a browser the page applies it and keeps it with its preferences.
  function chooseScale(percent) {
    if (!vorn.bridge.live) {
      applyScale(percent);
      vorn.savePref('scale', scale);
      return;
    }
    vorn.callNative('setScale', percent).then(answer => {
      if (!answer || typeof answer.scale !== 'number' || !Number.isFinite(answer.scale)) throw new Error('la respuesta no trae la escala');
      applyScale(answer.scale);
    }).catch(error => {
      console.error('Vorn Riser: no se pudo cambiar el tamaño', error);
      showToast(say(TEXTS.toasts.scaleFailed));
    });
  }

  // The host resized the window by its corner; the native side has already remembered the size.
  function onScale(m) {
    if (m && typeof m === 'object') applyScale(m.scale);
  }

  // The height the window needs in the page's own pixels (the native side multiplies it by the
  // scale): the panel as laid out at 100 % and 1000 px wide, or as drawn now where that is more.
  // At another zoom lines and borders round to the window's pixels, so the panel comes out a few
  // pixels off; and WebKit draws no text under 9 window pixels, so below 90 % its smallest labels
  // grow and the transport takes a second row. The 100 % layout is measured for a moment without
  // the zoom. While the window catches up with a new scale it is another width for a moment, and
  // what is drawn then does not count.
  function neededHeight() {
    const drawn = pageBox(pluginEl).height;
    const fullWidth = Math.abs(window.innerWidth / zoom - PLUGIN_PX) < 2;
    if (zoom === 1 && fullWidth) return drawn;
    const root = document.documentElement;
    root.style.zoom = '';
    root.style.width = PLUGIN_PX + 'px';
    const atFull = pluginEl.getBoundingClientRect().height;
    root.style.width = '';
    root.style.zoom = zoom === 1 ? '' : String(zoom);
    return fullWidth ? Math.max(atFull, drawn) : atFull;
  }

  Object.assign(vorn, {
    $, applyScale, chooseScale, fitLayout, neededHeight, onScale, pageBox, pagePoint, pluginEl, renderScale,
    SCALES, scrollPosition, scrollToPage, setText, showToast,
  });

  Object.defineProperties(vorn, {
    scale: { get: () => scale, enumerable: true },
    zoom: { get: () => zoom, enumerable: true },
  });
})();
