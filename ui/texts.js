// The page's scripts are classic scripts (a module does not load from a page opened from disk),
// loaded in the order index.html lists them. They share one namespace, vorn, declared here with
// const, so that nothing lands on window: each script takes what it uses from the scripts before it
// at its top and adds its public part at its end. A value that changes (vorn.state, vorn.place,
// ...) is an accessor over its owner's variable. A call written vorn.name(...) goes to a script
// loaded later; it runs only once the page has started.
const vorn = {};

// The texts table, and where the page runs, which the texts follow.
// Uses no other script.
(() => {
  'use strict';

  /* ══════════════ Texts ══════════════ */
  // Every text the page shows, for people and for assistive technology, in one table. A text is a
  // string, or a function of where the page runs (place, below) followed by the values it names.
  // The markup names its texts with data-text (content), data-text-label (aria-label) and
  // data-text-alt; "**word**" is drawn bold. Only inside Ableton Live do texts name Ableton.

  const FORMAT_NAMES = Object.freeze({ VST3: 'Instrumento VST3', LV2: 'Instrumento LV2', AU: 'Instrumento AU', Standalone: 'Aplicación' });
  const inApp = c => c.format === 'Standalone';
  // The three wordings of a text that names the host: inside Ableton Live, in the Standalone
  // application (no host: its own tempo, and a WAV goes to a DAW or a folder), and anywhere else.
  const byHost = (ableton, app, other) => c => (c.ableton ? ableton : inApp(c) ? app : other);
  const byApp = (app, other) => c => (inApp(c) ? app : other);

  const TEXTS = Object.freeze({
    page: Object.freeze({
      briefTitle: 'Vorn Riser · Demo',
      briefText: 'Generador de risers, redobles y bajadas. En el navegador puedes ver y mover todo, pero **el sonido sale del plugin, dentro de tu DAW**: ahí también exportas el WAV y lo arrastras a tu pista.',
      panel: 'Vorn Riser',
      logo: 'Vornfeld',
      maker: 'VORNFELD',
      markFirst: 'VORN',
      markSecond: 'RISER',
      guideAgain: 'Guía',
      prevPreset: 'Preset anterior',
      nextPreset: 'Preset siguiente',
      bpmSync: ' BPM · SYNC',
      presets: 'Presets',
      userPresets: 'Mis presets',
      keepKeyOut: 'Mantener tonalidad y salida',
      saveAs: 'Guardar como…',
      renameAs: 'Renombrar…',
      deleteAs: 'Borrar…',
      cancel: 'Cancelar',
      layers: 'Capas',
      curveEnd: 'Fin',
      curveStart: ' · Inicio',
      curve: 'Curva de la capa: arrastra los puntos',
      curveTip: 'Arrastra los puntos: **izquierda** = inicio, **derecha** = drop, **centro** = forma de la curva.',
      curveDrop: 'DROP',
      mix: 'Mezcla',
      length: 'Largo (compases)',
      key: 'Tonalidad',
      tail: 'Final',
      dragTitle: byHost('Arrastra a Ableton', 'Arrastra a tu DAW o a una carpeta', 'Arrastra a una pista'),
      reveal: c => (c.platform === 'mac' ? 'Mostrar en Finder' : 'Mostrar en la carpeta'),
      learnGuide: 'Ver guía paso a paso',
      // The format and version the page runs in; a browser has neither.
      footer: c => (c.inBrowser ? 'Vorn Riser · Demo en el navegador'
        : ['Vorn Riser' + (c.version ? ' ' + c.version : ''), FORMAT_NAMES[c.format]].filter(Boolean).join(' · ')),
      scale: 'Tamaño',
      site: 'vornfeld.com',
      guideClose: 'Cerrar',
      guidePrev: 'Anterior',
      newTake: 'Otra toma',
      prevTake: 'Toma anterior',
    }),
    help: Object.freeze({
      howTo: 'Cómo usar',
      switchOn: 'Prender ayuda',
      switchOff: 'Apagar ayuda',
    }),
    guide: Object.freeze({
      count: (c, step, steps) => `PASO ${step} DE ${steps}`,
      next: 'Siguiente',
      done: 'Listo',
    }),
    status: Object.freeze({
      ready: 'LISTO',
      building: 'CONSTRUYENDO…',
      bars: (c, bar, bars) => `${bar} / ${bars} compases`,
      play: '▶ Escuchar',
      stop: '■ Parar',
      export: 'Exportar WAV',
      exporting: 'Exportando…',
      take: (c, take) => `Toma ${take}`,
    }),
    // The sound that is no preset: its category line, its name, and the name of its exported file.
    custom: Object.freeze({ category: 'Tu ajuste', name: 'Personalizado' }),
    // Per layer: its word (also in the names of its controls), the curve's title, and its choice.
    layers: Object.freeze({
      rate: Object.freeze({ name: 'Golpes', title: 'Curva de aceleración', heading: 'Sonido', options: Object.freeze(['Redoble', 'Clap', 'Hi-hat', 'Kick', 'Acorde']) }),
      pitch: Object.freeze({ name: 'Tono', title: 'Curva de tono', heading: 'Onda', options: Object.freeze(['Saw', 'Supersaw', 'Square', 'Sine', 'Campana FM']) }),
      noise: Object.freeze({ name: 'Ruido', title: 'Barrido del filtro', heading: 'Filtro', options: Object.freeze(['Pasa bajos', 'Pasa banda', 'Pasa altos']) }),
    }),
    layerPower: (c, layer) => `Prender o apagar ${layer}`,
    layerControl: (c, control, layer) => `${control} de ${layer}`,
    layerChoice: (c, heading, layer) => `${heading} de ${layer}`,
    fader: (c, layer) => `Mezcla ${layer}`,
    knobs: Object.freeze({
      rise: 'Subida', reverb: 'Reverb', out: 'Salida',
      rateStart: 'Inicio', rateEnd: 'Final', rateCurve: 'Curva', rateDecay: 'Largo', rateTone: 'Brillo',
      pitchStart: 'Inicio', pitchEnd: 'Final', pitchCurve: 'Curva', pitchWidth: 'Ancho', pitchFilter: 'Filtro',
      noiseStart: 'Inicio', noiseEnd: 'Final', noiseCurve: 'Curva', noiseRes: 'Resonancia', noiseWidth: 'Ancho',
    }),
    tails: Object.freeze(['Cola larga', 'Corte seco']),
    curveShapes: Object.freeze({ linear: 'Lineal', late: 'Al final', early: 'Al inicio' }),
    scaleValue: (c, percent) => `${Math.round(percent)}\u00a0%`,

    // Help key → [title, text] for the learn panel.
    learn: Object.freeze({
      intro: ['Cómo usarlo', 'Pon Vorn Riser en una pista MIDI y dibuja una nota donde empieza el build: dura los compases que elijas y termina justo en el drop. Elige un preset, ajusta las curvas y escucha. También puedes exportarlo como WAV y arrastrarlo a una pista.'],
      help: ['Ayuda', 'Con la ayuda prendida, pasa el mouse por cualquier control: se marca y aquí te dice qué hace. Apágala para que el plugin ocupe menos espacio.'],
      preset: ['Presets', '30 builds listos en 4 grupos: Subidas, Redobles, Bajadas y FX. Toca el nombre para verlos todos o usa las flechas. Con «Guardar como…» tu sonido queda en Mis presets; «Mantener tonalidad y salida» no te toca la tonalidad ni el volumen.'],
      bpm: byHost(
        ['Tempo', 'Toma el BPM de Ableton. El build siempre dura los compases elegidos, aunque cambies el tempo.'],
        ['Tempo', 'La aplicación tiene su propio tempo: 120 BPM. En tu DAW toma el del proyecto. El build siempre dura los compases elegidos.'],
        ['Tempo', 'Toma el BPM de tu DAW. El build siempre dura los compases elegidos, aunque cambies el tempo.']),
      layerRate: ['Golpes', 'Un redoble que acelera: empieza lento y termina rapidísimo justo en el drop. Es el clásico snare roll del build. La casilla lo prende o lo apaga.'],
      layerPitch: ['Tono', 'Un sinte que sube (o baja) de tono durante el build. Es lo que da la sensación de que algo va a explotar.'],
      layerNoise: ['Ruido', 'Ruido blanco con un filtro que se va abriendo. Da aire y brillo al build, como el clásico "whoosh".'],
      curve: ['Curva', 'La línea muestra cómo cambia la capa desde el inicio hasta el drop. Arrastra el punto izquierdo (inicio), el derecho (final) y el del centro (forma): hacia abajo se guarda la energía para el final; hacia arriba acelera desde el principio.'],
      mixRate: ['Mezcla de golpes', 'Volumen de la capa Golpes dentro del build.'],
      mixPitch: ['Mezcla de tono', 'Volumen de la capa Tono dentro del build.'],
      mixNoise: ['Mezcla de ruido', 'Volumen de la capa Ruido dentro del build.'],
      rise: ['Subida', 'Cuánto crece el volumen hacia el drop. 0% suena parejo; 100% empieza casi en silencio y llega con todo.'],
      reverb: ['Reverb', 'Espacio para todo el build. Con Final en Cola larga, la reverb sigue sonando después del drop.'],
      rateSource: ['Sonido de golpes', 'Qué suena en cada golpe: redoble (snare), clap, hi-hat, kick o un acorde menor en la tonalidad.'],
      rateDecay: ['Largo del golpe', 'Cuánto dura cada golpe. Corto es seco y preciso; largo se vuelve una nube cuando el redoble va rápido.'],
      rateTone: ['Brillo', 'Abre o cierra el filtro de los golpes. Bajo suena lejano; alto, brillante.'],
      pitchWave: ['Onda', 'El color del sinte: Saw (clásico), Supersaw (ancho, de trance), Square (hueco), Sine (suave) o Campana FM (metálica, se vuelve más brillante mientras sube).'],
      pitchWidth: ['Ancho', 'Separa las voces del sinte a los lados. Más ancho suena más grande en el estéreo.'],
      pitchFilter: ['Filtro del tono', 'Qué tan brillante suena el sinte. Se va abriendo solo a medida que avanza el build.'],
      noiseType: ['Filtro del ruido', 'Pasa bajos: suave, oscuro. Pasa banda: un barrido que se escucha subir. Pasa altos: solo el aire de arriba.'],
      noiseRes: ['Resonancia', 'Le da un silbido al barrido del filtro. Alto suena más agresivo.'],
      noiseWidth: ['Ancho del ruido', 'Al 0% el ruido está al centro; al 100% ocupa todo el estéreo.'],
      rateStart: ['Inicio', 'Desde dónde arranca la capa. También lo cambias arrastrando el punto izquierdo de la curva.'],
      rateEnd: ['Final', 'A dónde llega la capa en el drop. También lo cambias arrastrando el punto derecho de la curva.'],
      rateCurve: ['Curva', 'Hacia la derecha guarda la energía para el final (explota en el drop); hacia la izquierda acelera desde el principio.'],
      length: ['Largo', 'Cuántos compases dura el build. Pon la nota MIDI ese número de compases antes del drop.'],
      key: ['Tonalidad', 'La nota en la que suenan Escuchar y Exportar. En la pista MIDI, la nota que dibujes manda.'],
      tail: ['Final', 'Cola larga: después del drop la reverb se apaga sola. Corte seco: silencio total justo en el drop.'],
      out: ['Salida', 'Volumen final del plugin.'],
      status: ['Estado', 'Muestra cuánto falta para el drop mientras suena.'],
      preview: ['Escuchar', 'Hace sonar el build completo en la tonalidad elegida, sin necesidad de dibujar notas.'],
      take: byApp(
        ['Toma', 'Cada toma es una versión del build con su propio ruido y nivel de golpes: suena igual en Escuchar, con cada nota MIDI y en el WAV exportado. «Otra toma» le da ruido y golpes nuevos; la flecha vuelve a las anteriores. Tus presets guardan su toma.'],
        ['Toma', 'Cada toma es una versión del build con su propio ruido y nivel de golpes: suena igual en Escuchar, en tu DAW y en el WAV exportado. «Otra toma» le da ruido y golpes nuevos; la flecha vuelve a las anteriores. Tu proyecto y tus presets guardan su toma.']),
      export: byApp(
        ['Exportar WAV', 'Graba el build en un archivo WAV a 120 BPM, el tempo de la aplicación. Queda en la carpeta Música › Vorn Riser.'],
        ['Exportar WAV', 'Graba el build en un archivo WAV al tempo de tu proyecto. Queda en la carpeta Música › Vorn Riser.']),
      drag: byHost(
        ['Arrastrar', 'Arrastra este recuadro a una pista de audio de Ableton y suelta: el riser queda como clip.'],
        ['Arrastrar', 'Arrastra este recuadro a una pista de audio de tu DAW, o a una carpeta, y suelta: el riser va como archivo WAV.'],
        ['Arrastrar', 'Arrastra este recuadro a una pista de audio de tu DAW y suelta: el riser queda como clip.']),
      scale: c => ['Tamaño', c.inBrowser ? 'Agranda o achica toda la página.'
        : 'Agranda o achica toda la ventana de Vorn Riser, para pantallas chicas o de mucha resolución.'],
    }),

    // The guide's steps, in order (what each lights up is in GUIDE_SPOTS).
    steps: Object.freeze([
      byHost(
        { title: 'Ponlo en una pista MIDI', text: 'En Ableton abre el Explorador, entra a Plug-ins › Vornfeld y arrastra Vorn Riser a una pista MIDI nueva. Es un instrumento: suena cuando recibe una nota.' },
        { title: 'Tócalo con una nota MIDI', text: 'La aplicación suena con cada nota que recibe por MIDI: elige tu teclado o tu DAW en Options › Audio/MIDI Settings. En un DAW, ponlo como instrumento en una pista MIDI nueva.' },
        { title: 'Ponlo en una pista MIDI', text: 'En tu DAW, abre la lista de instrumentos (o de plug-ins), busca Vorn Riser en Vornfeld y ponlo en una pista MIDI nueva. Es un instrumento: suena cuando recibe una nota.' }),
      { title: 'Dibuja una nota antes del drop',
        text: 'Elige el largo abajo (por ejemplo 8 compases) y dibuja una nota ese número de compases antes del drop. El build termina justo en el drop, sin importar cuánto dure la nota.' },
      { title: 'Elige un preset',
        text: 'Toca el nombre del preset: hay Subidas, Redobles, Bajadas y FX. Es el punto de partida. Lo que armes lo guardas con «Guardar como…» en Mis presets; con «Mantener tonalidad y salida» cambias de preset sin perder tu tonalidad ni tu volumen.' },
      { title: 'Ajusta cada capa',
        text: 'Golpes es el redoble que acelera, Tono el sinte que sube y Ruido el barrido. La casilla de cada pestaña la prende o apaga, y abajo cambias su sonido.' },
      { title: 'Dale forma con la curva',
        text: 'Arrastra el punto izquierdo (inicio), el derecho (drop) y el del centro (forma). Abajo guarda la energía para el final; arriba acelera desde el principio.' },
      { title: 'Mezcla y final',
        text: 'Los faders equilibran las tres capas. Subida decide cuánto crece hacia el drop y Reverb el espacio. En Final eliges cola larga o corte seco.' },
      byApp(
        { title: 'Escucha y exporta', text: 'Escuchar lo hace sonar sin notas; «Otra toma» le da otro ruido y otros golpes. Exportar WAV lo graba a 120 BPM, el tempo de la aplicación; después arrastra el recuadro rosado a tu DAW o a una carpeta.' },
        { title: 'Escucha y exporta', text: 'Escuchar lo hace sonar sin notas; «Otra toma» le da otro ruido y otros golpes. Exportar WAV lo graba al tempo del proyecto; después arrastra el recuadro rosado a una pista de audio.' }),
    ]),

    toasts: Object.freeze({
      previewInBrowser: 'En el navegador solo ves el avance: el sonido sale del plugin, dentro de tu DAW.',
      exportInBrowser: 'Exportar funciona en el plugin, dentro de tu DAW: graba el WAV al tempo de tu proyecto.',
      exported: byHost('Listo. Arrastra el recuadro rosado a una pista de audio de Ableton.',
        'Listo. Arrastra el recuadro rosado a una pista de audio de tu DAW o a una carpeta.',
        'Listo. Arrastra el recuadro rosado a una pista de audio.'),
      exportFailed: 'No se pudo exportar el WAV. Revisa que haya espacio en el disco y vuelve a intentarlo.',
      notConnected: 'No se pudo conectar con el plugin. Ciérralo y vuelve a abrirlo.',
      exportTimedOut: 'El plugin no respondió a tiempo y el WAV no se exportó. Vuelve a intentarlo.',
      noAudio: byHost('No suena nada: el plugin no está recibiendo audio. Revisa que el audio de Ableton esté en marcha.',
        'No suena nada: la aplicación no está recibiendo audio. Revisa el dispositivo de audio en Options › Audio/MIDI Settings.',
        'No suena nada: el plugin no está recibiendo audio. Revisa que el audio de tu DAW esté en marcha.'),
      revealFailed: c => `No se pudo abrir ${c.platform === 'mac' ? 'el Finder' : 'la carpeta'}. El WAV está en Música › Vorn Riser.`,
      scaleFailed: 'No se pudo cambiar el tamaño. Vuelve a intentarlo.',
    }),

    // "Mis presets": the inline form's texts, its questions and errors, and the toasts.
    presets: Object.freeze({
      empty: 'Todavía no tienes presets propios. Arma un sonido que te guste y toca «Guardar como…».',
      nameLabel: 'Nombre',
      newNameLabel: 'Nuevo nombre',
      save: 'Guardar',
      replace: 'Reemplazar',
      rename: 'Renombrar',
      remove: 'Borrar',
      noName: 'Escribe un nombre.',
      tooLong: (c, max) => `El nombre puede tener hasta ${max} caracteres.`,
      controlChars: 'El nombre no puede llevar tabulaciones ni saltos de línea.',
      slashes: 'El nombre no puede llevar / ni \\.',
      askReplace: (c, name) => `Ya tienes un preset «${name}». ¿Reemplazarlo?`,
      taken: (c, name) => `Ya tienes un preset «${name}». Elige otro nombre.`,
      askDelete: (c, name) => `¿Borrar «${name}»? No se puede deshacer.`,
      gone: 'Ese preset ya no está en Mis presets.',
      saved: 'Guardado en Mis presets.',
      renamed: (c, name) => `Listo, ahora se llama «${name}».`,
      deleted: (c, name) => `Borraste «${name}» de Mis presets.`,
      saveFailed: 'No se pudo guardar el preset. Vuelve a intentarlo.',
      renameFailed: 'No se pudo renombrar el preset. Vuelve a intentarlo.',
      deleteFailed: 'No se pudo borrar el preset. Vuelve a intentarlo.',
      notStored: 'Este navegador no deja guardar datos: tus presets duran hasta que cierres la página.',
      storageDamaged: 'No se pudieron leer tus presets guardados en este navegador: los datos están dañados.',
      storageFuture: 'Tus presets de este navegador son de una versión más nueva de Vorn Riser y aquí no se pueden abrir.',
      skippedOne: (c, file, why) => `No se pudo abrir «${file}»: ${why}.`,
      skippedMany: (c, names) => `No se pudieron abrir ${names}: están dañados o no son presets de esta versión de Vorn Riser.`,
      // Names in a list: "«a», «b» y «c»", or "«a», «b», «c» y 4 más".
      skippedNames: (c, named, more) => (more > 0 ? `${named.join(', ')} y ${more} más` : `${named.slice(0, -1).join(', ')} y ${named.at(-1)}`),
      unnamed: (c, number) => `preset n.º ${number}`,
      skipReasons: Object.freeze({
        damaged: 'está dañado',
        foreign: 'no es un preset de Vorn Riser',
        future: 'es de una versión más nueva de Vorn Riser',
        badName: 'su nombre lleva caracteres de control',
      }),
    }),
  });

  // Where the page runs; the texts above follow it. Inside the plug-in the native side tells the
  // format, the host and the version once the page has connected; a browser knows only the system.
  let place = Object.freeze({
    format: '', platform: systemOf(window.__JUCE__), host: '', ableton: false, version: '', inBrowser: !window.__JUCE__,
  });

  function systemOf(juce) {
    const named = juce ? String(juce.initialisationData?.__juce__platform?.[0] ?? '')
      : String(navigator.userAgentData?.platform || navigator.platform || '');
    if (/^mac/i.test(named)) return 'mac';
    if (/^win/i.test(named)) return 'windows';
    return 'linux';
  }

  // A text of the table for where the page runs now, with the values it names.
  function say(entry, ...values) {
    return typeof entry === 'function' ? entry(place, ...values) : entry;
  }

  Object.assign(vorn, { FORMAT_NAMES, say, TEXTS });

  // Where the page runs: the bridge sets it once the plug-in has said.
  Object.defineProperty(vorn, 'place', { get: () => place, set: value => { place = value; }, enumerable: true });
})();
