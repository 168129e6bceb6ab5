// The transport: the status display, the preview (simulated in a browser), the take, the export and
// its file.
// Uses texts.js, model.js, page.js, curve.js and bridge.js.
(() => {
  'use strict';
  const { say, TEXTS } = vorn;   // texts.js
  const { clamp, DEFAULTS, exportName, LENGTHS, TAKE_RANGE, takeFrom, update } = vorn;   // model.js
  const { $, setText, showToast } = vorn;   // page.js
  const { placePlayhead } = vorn;   // curve.js
  const { bridge, callNative, NativeTimeout } = vorn;   // bridge.js

  /* ══════════════ Transport: status, preview and export ══════════════ */

  // How long a started preview may go without a build before the page says that nothing sounds.
  const AUDIO_CHECK_MS = 1500;
  let simStart = 0;         // when the browser simulation started (performance.now)
  let simFrame = 0;
  let audioCheck = 0;       // pending check that a started preview is heard
  // Inside the plug-in a build also plays from a host's note: only one the page asked for is a
  // preview, which a new take starts again.
  let previewing = false;

  // The native side sends the status when one of its values changes, so the page keeps what the
  // last event said and never waits for the next one. While a build plays that is up to 30 events
  // a second: the display follows once per frame at most, showing the latest.
  function onStatus(m) {
    if (!m) return;
    const building = Boolean(m.building);
    if (building) clearTimeout(audioCheck);
    else if (vorn.state.building) previewing = false;
    const progress = Number.isFinite(m.progress) ? m.progress : vorn.state.progress;
    const changed = building !== vorn.state.building || Math.abs(progress - vorn.state.progress) > 0.001;
    if (Number.isFinite(m.bpm) && m.bpm !== 0 && Math.abs(m.bpm - vorn.state.bpm) > 0.01) {
      update({ bpm: m.bpm });
      renderStatusSoon();
    }
    if (!changed) return;
    update({ building, progress });
    renderStatusSoon();
  }

  // A hidden page runs no frames; once shown again, its next frame shows the latest status.
  let statusFrame = 0;
  function renderStatusSoon() {
    if (statusFrame) return;
    statusFrame = requestAnimationFrame(() => {
      statusFrame = 0;
      renderStatus();
    });
  }

  function currentBars() {
    return LENGTHS[Math.round(vorn.state.length)] || LENGTHS[DEFAULTS.length];
  }

  const statusView = Object.freeze({
    text: $('statusTxt'), bars: $('statusBars'), bar: $('progressBar'), glow: $('progressGlow'),
    button: $('previewBtn'), bpm: $('bpmVal'),
  });
  let shownFill = 0;  // the progress bar's fill as last drawn, 0 to 1

  // Writes only what changed: while a build plays the texts change once a bar, the playhead at
  // every status and the progress bar when it gains a pixel.
  function renderStatus() {
    const { building } = vorn.state;
    const bars = currentBars();
    const progress = clamp(vorn.state.progress, 0, 1);
    // The bar fills in whole device pixels, as it did when its width was laid out: while a long
    // build plays, most events leave it as it is. Its width is read only then, so that the page's
    // first rendering lays nothing out before the page is complete.
    const pixels = building ? statusView.bar.offsetWidth * (window.devicePixelRatio || 1) * vorn.zoom : 0;
    const fill = pixels ? Math.round(progress * pixels) / pixels : 0;
    setText(statusView.text, say(building ? TEXTS.status.building : TEXTS.status.ready));
    setText(statusView.bars, building ? say(TEXTS.status.bars, Math.min(bars, Math.floor(progress * bars) + 1), bars) : '');
    setText(statusView.button, say(building ? TEXTS.status.stop : TEXTS.status.play));
    setText(statusView.bpm, String(Math.round(vorn.state.bpm * 10) / 10));
    if (fill !== shownFill) {
      shownFill = fill;
      statusView.bar.style.transform = `scaleX(${fill})`;
      statusView.glow.style.transform = `translateX(${fill * 100}%)`;
      statusView.glow.hidden = fill === 0;
    }
    placePlayhead();
  }

  function togglePreview() {
    const play = !vorn.state.building;
    if (bridge.live) {
      previewing = play;
      clearTimeout(audioCheck);
      callNative('preview', play)
        .then(() => {
          clearTimeout(audioCheck);
          if (play && !vorn.state.building) audioCheck = setTimeout(checkAudio, AUDIO_CHECK_MS);
        })
        .catch(error => console.error('Vorn Riser:', error));
      return;
    }
    update({ building: play, progress: 0 });
    renderStatus();
    cancelAnimationFrame(simFrame);
    if (!play) return;
    simStart = performance.now();
    simFrame = requestAnimationFrame(simulateTick);
    showToast(say(TEXTS.toasts.previewInBrowser));
  }

  // The preview starts on the audio thread's next block. A host that runs no audio (the app with no
  // audio device) never starts it, and the button alone would not show why. The request is taken
  // back, so a device chosen later does not start a build by itself; the button stays "Escuchar".
  function checkAudio() {
    if (vorn.state.building) return;
    previewing = false;
    showToast(say(TEXTS.toasts.noAudio));
    callNative('preview', false).catch(error => console.error('Vorn Riser:', error));
  }

  // N bars of four beats at the current tempo, drawn frame by frame.
  function simulateTick(now) {
    if (!vorn.state.building || bridge.live) return;
    const p = (now - simStart) / (currentBars() * 4 * 60000 / vorn.state.bpm);
    update({ progress: clamp(p, 0, 1), building: p < 1 });
    renderStatus();
    if (vorn.state.building) simFrame = requestAnimationFrame(simulateTick);
  }

  /* The take */
  // The plug-in keeps the take; the page shows it and keeps the takes the user left in this visit,
  // for "Toma anterior". In a browser the take is the page's own.

  const takeHistory = [];   // the takes left, the latest last
  let takeTicket = 0;       // the latest take sent; an answer to an earlier one is dropped

  function renderTake() {
    setText($('takeVal'), say(TEXTS.status.take, vorn.state.take));
    const back = $('prevTakeBtn');
    const empty = takeHistory.length === 0;
    // A disabled button loses the focus to the document: it goes to "Otra toma" instead.
    if (empty && document.activeElement === back) $('newTakeBtn').focus();
    back.disabled = empty;
  }

  // A take other than the current one, at random.
  function drawTake() {
    const [first, last] = TAKE_RANGE;
    let take;
    do take = first + Math.floor(Math.random() * (last - first + 1));
    while (take === vorn.state.take);
    return take;
  }

  const newTake = () => changeTake(drawTake());

  // One step "Toma anterior" takes back: "Otra toma", or a user preset that brought its own take.
  function changeTake(take) {
    if (take === vorn.state.take) return;
    takeHistory.push(vorn.state.take);
    sendTake(take);
  }

  function previousTake() {
    if (takeHistory.length) sendTake(takeHistory.pop());
  }

  // Shown at once; inside the plug-in its answer, the take in force, has the last word. A preview
  // that plays starts again so that the new take is heard at once: the plug-in's once it has the take.
  function sendTake(take) {
    update({ take });
    renderTake();
    if (!bridge.live) {
      if (vorn.state.building) restartSimulation();
      return;
    }
    const ticket = ++takeTicket;
    callNative('setTake', take).then(answer => {
      if (ticket !== takeTicket) return;
      showTake(answer);
      if (previewing) callNative('preview', true).catch(error => console.error('Vorn Riser:', error));
    }).catch(error => console.error('Vorn Riser: no se pudo cambiar la toma', error));
  }

  // The plug-in's take at the start, unless the user has chosen one by then.
  function readTake() {
    const ticket = takeTicket;
    callNative('getTake').then(answer => {
      if (ticket === takeTicket) showTake(answer);
    }).catch(error => console.error('Vorn Riser: no se pudo leer la toma', error));
  }

  // The plug-in's take ({ take }): at the start, in its answers, and when the host restored another.
  // It is no step of the user's, so the history stays as it is.
  function showTake(m) {
    const take = m && typeof m === 'object' ? takeFrom(m.take) : null;
    if (take === null || take === vorn.state.take) return;
    update({ take });
    renderTake();
  }

  function restartSimulation() {
    update({ progress: 0 });
    simStart = performance.now();
    renderStatus();
  }

  async function exportWav() {
    if (!bridge.live) {
      showToast(say(TEXTS.toasts.exportInBrowser));
      return;
    }
    const button = $('exportBtn');
    button.disabled = true;
    button.textContent = say(TEXTS.status.exporting);
    try {
      const result = await callNative('exportWav', exportName());
      if (result && result.ok === true) exportDone(result);
      else exportFailed(result ? result.error : 'sin respuesta');
    } catch (error) {
      exportFailed(error, error instanceof NativeTimeout ? say(TEXTS.toasts.exportTimedOut) : say(TEXTS.toasts.exportFailed));
    } finally {
      button.disabled = false;
      button.textContent = say(TEXTS.status.export);
    }
  }

  function exportDone(result) {
    update({ exported: result });
    renderDragName(String(result.name ?? ''));
    $('dragChip').hidden = false;
    $('revealBtn').hidden = false;
    showToast(say(TEXTS.toasts.exported));
  }

  // Every export's file name starts "Vorn Riser - " and ends ".wav"; the chip shows what lies between
  // (preset, tempo, bars and any number the folder added), and the whole name as its tooltip.
  const EXPORT_NAME = /^Vorn Riser - (.+?)( - \d+ BPM - \d+ compas(?:es)?\d*)\.wav$/;

  function renderDragName(name) {
    const parts = EXPORT_NAME.exec(name);
    const spans = (parts ? [parts[1], parts[2]] : [name]).map(text => {
      const span = document.createElement('span');
      span.textContent = text;
      return span;
    });
    $('dragName').replaceChildren(...spans);
    $('dragChip').title = name;
  }

  // A failed export leaves an earlier file, its chip and its link as they were.
  function exportFailed(error, toast = say(TEXTS.toasts.exportFailed)) {
    console.error('Vorn Riser: no se pudo exportar', error);
    showToast(toast);
  }

  function dragExport(e) {
    if (e.button !== 0 || !vorn.state.exported) return;
    callNative('drag', vorn.state.exported.path).catch(error => console.error('Vorn Riser:', error));
  }

  // The native side answers true once it handed the folder on; anything else leaves the user with
  // nothing opening, so the toast says where the file is.
  function revealExport() {
    if (!vorn.state.exported) return;
    const failed = () => showToast(say(TEXTS.toasts.revealFailed));
    callNative('reveal', vorn.state.exported.path).then(opened => {
      if (opened !== true) failed();
    }, error => {
      console.error('Vorn Riser:', error);
      failed();
    });
  }

  Object.assign(vorn, {
    changeTake, dragExport, exportWav, newTake, onStatus, previousTake, readTake, renderStatus, renderTake, revealExport,
    showTake, togglePreview,
  });
})();
