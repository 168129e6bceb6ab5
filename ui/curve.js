// The curve editor: the shown layer's curve, its three handles and the playhead.
// Uses texts.js, model.js, page.js and help.js; through vorn, bridge.js (the host's gestures).
(() => {
  'use strict';
  const { say, TEXTS } = vorn;   // texts.js
  const { clamp, DEFAULTS, LAYER_ORDER, LAYERS, LENGTHS, RANGES, setParam, shapeCurve } = vorn;   // model.js
  const { $, pageBox, pagePoint } = vorn;   // page.js
  const { focusLearn } = vorn;   // help.js

  /* ══════════════ Curve editor ══════════════ */

  const PAD = Object.freeze({ left: 18, right: 46, top: 14, bottom: 26 });
  const GRAB_RADIUS = 28;
  const HANDLES = ['start', 'mid', 'end'];
  const canvas = $('curve');
  const ctx = canvas.getContext('2d');
  const curveSize = { w: 0, h: 0, ratio: 1 };
  let curveDrag = null;  // { handle, param, pointer } while a handle is held
  const playhead = $('playhead');
  const PLAYHEAD_WIDTH = 2;
  let playheadX = null;  // the playhead's left edge as last placed, from the canvas's left edge
  playhead.style.width = PLAYHEAD_WIDTH + 'px';
  playhead.style.top = PAD.top + 'px';
  playhead.style.bottom = PAD.bottom + 'px';

  const xAt = p => PAD.left + p * (curveSize.w - PAD.left - PAD.right);
  const yAt = n => PAD.top + (1 - n) * (curveSize.h - PAD.top - PAD.bottom);

  function normalise(layer, v) {
    const [min, max] = RANGES[LAYERS[layer].start];
    return (v - min) / (max - min);
  }

  function denormalise(layer, n) {
    const [min, max] = RANGES[LAYERS[layer].start];
    return min + clamp(n, 0, 1) * (max - min);
  }

  function layerValueAt(layer, p) {
    const { start, end, curve } = LAYERS[layer];
    return vorn.state[start] + (vorn.state[end] - vorn.state[start]) * shapeCurve(p, vorn.state[curve]);
  }

  function handlePositions() {
    const layer = vorn.state.layer;
    return {
      start: [xAt(0), yAt(normalise(layer, vorn.state[LAYERS[layer].start]))],
      mid: [xAt(0.5), yAt(normalise(layer, layerValueAt(layer, 0.5)))],
      end: [xAt(1), yAt(normalise(layer, vorn.state[LAYERS[layer].end]))],
    };
  }

  function tracePath(layer, points) {
    for (let i = 0; i <= points; i++) {
      const p = i / points;
      const x = xAt(p);
      const y = yAt(normalise(layer, layerValueAt(layer, p)));
      if (i === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
    }
  }

  // Drawn at the window's resolution: the zoom draws the canvas larger too.
  function sizeCurve(width, height) {
    const ratio = Math.min(2, window.devicePixelRatio || 1) * vorn.zoom;
    curveSize.w = width;
    curveSize.h = height;
    curveSize.ratio = ratio;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    drawCurve();
    placePlayhead();
  }

  // While a build sounds, the playhead stands centred on x(progress), from the top margin to the
  // bottom margin, over the curve. It moves without the canvas being touched.
  function placePlayhead() {
    const shown = vorn.state.building && curveSize.w > 0;
    if (playhead.hidden === shown) playhead.hidden = !shown;
    if (!shown) return;
    const x = xAt(clamp(vorn.state.progress, 0, 1)) - PLAYHEAD_WIDTH / 2;
    if (x === playheadX) return;
    playheadX = x;
    playhead.style.transform = `translateX(${x}px)`;
  }

  function drawCurve() {
    const { w: W, h: H, ratio } = curveSize;
    if (!W) return;
    const layer = vorn.state.layer;
    const on = vorn.state[LAYERS[layer].on];
    const top = PAD.top;
    const bottom = H - PAD.bottom;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, W, H);

    // Bar grid, ending at the drop.
    const bars = LENGTHS[Math.round(vorn.state.length)] || LENGTHS[DEFAULTS.length];
    const marks = Math.min(bars, 8);
    ctx.font = '600 10px JetBrains Mono, monospace';
    ctx.textBaseline = 'alphabetic';
    for (let i = 0; i <= marks; i++) {
      const x = Math.round(xAt(i / marks)) + 0.5;
      ctx.strokeStyle = 'rgba(244,240,245,.06)';
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, bottom);
      ctx.stroke();
      if (i < marks) {
        ctx.fillStyle = '#958D9F';
        ctx.textAlign = 'center';
        ctx.fillText(String(1 + Math.round(i * bars / marks)), x, H - 9);
      } else {
        ctx.fillStyle = '#E879F9';
        ctx.textAlign = 'right';
        ctx.fillText(say(TEXTS.page.curveDrop), x + 4, H - 9);
      }
    }

    // The other layers, faintly, when they are on.
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = 'rgba(244,240,245,.16)';
    for (const other of LAYER_ORDER) {
      if (other === layer || !vorn.state[LAYERS[other].on]) continue;
      ctx.beginPath();
      tracePath(other, 80);
      ctx.stroke();
    }

    // The shown layer: area, then line.
    const fill = ctx.createLinearGradient(0, top, 0, bottom);
    fill.addColorStop(0, on ? 'rgba(232,121,249,.28)' : 'rgba(149,141,159,.12)');
    fill.addColorStop(1, 'rgba(232,121,249,0)');
    ctx.beginPath();
    tracePath(layer, 120);
    ctx.lineTo(xAt(1), bottom);
    ctx.lineTo(xAt(0), bottom);
    ctx.closePath();
    ctx.fillStyle = fill;
    ctx.fill();

    ctx.save();
    ctx.beginPath();
    tracePath(layer, 120);
    ctx.lineWidth = 3;
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    ctx.strokeStyle = on ? '#E879F9' : '#958D9F';
    if (on) {
      ctx.shadowColor = 'rgba(232,121,249,.6)';
      ctx.shadowBlur = 12;
    }
    ctx.stroke();
    ctx.restore();

    // Handles.
    const handles = handlePositions();
    for (const name of HANDLES) {
      const [x, y] = handles[name];
      ctx.beginPath();
      ctx.arc(x, y, curveDrag && curveDrag.handle === name ? 8 : 6, 0, Math.PI * 2);
      ctx.fillStyle = name === 'mid' ? '#19161F' : '#F4F0F5';
      ctx.fill();
      ctx.lineWidth = 2;
      ctx.strokeStyle = '#E879F9';
      ctx.stroke();
    }

    const fmt = LAYERS[layer].fmt;
    $('startVal').textContent = fmt(vorn.state[LAYERS[layer].start]);
    $('endVal').textContent = fmt(vorn.state[LAYERS[layer].end]);
  }

  function pointerInCanvas(e) {
    const box = pageBox(canvas);
    const [x, y] = pagePoint(e);
    return [x - box.left, y - box.top];
  }

  // The nearest handle within reach; on a tie the earlier of start, mid, end.
  function pickHandle(x, y) {
    const handles = handlePositions();
    let best = null;
    let bestDistance = Infinity;
    for (const name of HANDLES) {
      const distance = Math.hypot(handles[name][0] - x, handles[name][1] - y);
      if (distance < bestDistance) {
        best = name;
        bestDistance = distance;
      }
    }
    return bestDistance <= GRAB_RADIUS ? best : null;
  }

  function dragHandleTo(y) {
    const layer = vorn.state.layer;
    const { start, end, curve } = LAYERS[layer];
    const n = clamp(1 - (y - PAD.top) / (curveSize.h - PAD.top - PAD.bottom), 0, 1);
    if (curveDrag.handle !== 'mid') {
      const v = denormalise(layer, n);
      setParam(curveDrag.param, layer === 'rate' ? Math.round(v) : v);
      return;
    }
    // Solve the curve so the centre handle sits under the pointer.
    const a = normalise(layer, vorn.state[start]);
    const b = normalise(layer, vorn.state[end]);
    if (Math.abs(b - a) < 0.02) return;
    const f = clamp((n - a) / (b - a), 0.02, 0.98);
    const k = Math.log(f) / Math.log(0.5);
    setParam(curve, clamp(Math.log2(k) / 2, -1, 1));
  }

  canvas.addEventListener('pointerdown', e => {
    if (e.button !== 0 || !curveSize.w) return;
    const [x, y] = pointerInCanvas(e);
    const handle = pickHandle(x, y);
    if (!handle) return;
    const { start, end, curve } = LAYERS[vorn.state.layer];
    curveDrag = { handle, param: { start, mid: curve, end }[handle], pointer: e.pointerId };
    canvas.setPointerCapture(e.pointerId);
    vorn.dragStart(curveDrag.param);
    canvas.style.cursor = 'grabbing';
    focusLearn('curve');
    drawCurve();
  });
  canvas.addEventListener('pointermove', e => {
    if (!curveDrag || e.pointerId !== curveDrag.pointer) return;
    dragHandleTo(pointerInCanvas(e)[1]);
  });
  function releaseHandle(e) {
    if (!curveDrag || e.pointerId !== curveDrag.pointer) return;
    vorn.dragEnd(curveDrag.param);
    curveDrag = null;
    canvas.style.cursor = 'grab';
    drawCurve();
  }
  canvas.addEventListener('pointerup', releaseHandle);
  canvas.addEventListener('pointercancel', releaseHandle);
  canvas.addEventListener('lostpointercapture', releaseHandle);

  new ResizeObserver(entries => {
    const box = entries[entries.length - 1].contentRect;
    sizeCurve(box.width, box.height);
  }).observe(canvas);

  Object.assign(vorn, { canvas, drawCurve, placePlayhead, sizeCurve });
})();
