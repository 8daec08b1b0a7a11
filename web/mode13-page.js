// The page around the player: loads the module and an image, draws the display on the canvas
// (at 4:3, sharply scaled), sounds the speaker through an AudioWorklet, gives the run its clock
// (the audio clock, or performance.now() without sound; the module paces the run by it) and
// hands keys to the emulated keyboard. With ?test it runs headless instead and writes what the
// display showed at given moments.
'use strict';

(() => {
  const params = new URLSearchParams(location.search);
  // The speaker's sample rate, the module's own (mode13_sample_rate), once it has loaded.
  let sampleRate = null;
  // With sound the run goes this far ahead of the audio clock, so that a late animation frame
  // or message never leaves the worklet without a sample: what the run reaches at audio time t
  // sounds at t + runAhead.
  const runAhead = 0.12;
  // A click on the picture is Space once no second click has come within this many
  // milliseconds to make it a double click (full screen), which gives the intro no key.
  const doubleClickMs = 500;

  // What a scripted check reads (and ?stats logs): milliseconds from the start of the page's
  // load to the first frame, the sound's figures as the worklet reports them, the emulated
  // clock in seconds at the newest retrace run, the pictures drawn onto the canvas, the pixels
  // they changed and the canvas's size, and the keystrokes the intro was given.
  const stats = { firstFrameMs: null, moduleMs: null, rate: null, played: 0, virtual: 0,
                  underruns: 0, draws: 0, pixels: 0, view: '', keys: 0 };
  window.mode13Stats = stats;
  const $ = (id) => document.getElementById(id);

  function status(text) {
    const s = $('status');
    if (s) s.textContent = text;
  }

  // Opened from the disk, the browser refuses the module its wasm: say so, not a black page.
  const fromFile = location.protocol === 'file:';
  if (fromFile) {
    status('Opened from a file, the page cannot load its player: open it through a web ' +
           'server, e.g. python3 -m http.server in its folder');
  }
  const moduleReady = createMode13();
  moduleReady.then(() => { stats.moduleMs = performance.now(); }, (e) => {
    if (!fromFile) status(`the player did not load: ${e.message || e}`);
  });

  // The image's bytes from a URL, a file, or the built-in one (null).
  async function fetchImage(url) {
    let response;
    try {
      response = await fetch(url);
    } catch (e) {
      // The browser tells no more: no server there, or another site that does not allow this
      // page to read it (CORS).
      throw new Error(`${url}: cannot be fetched (${e.message}): no server, or another ` +
                      'site that does not allow it');
    }
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  function checkSize(M, bytes, name) {
    const size = M._mode13_image_size();
    if (bytes !== null && bytes.length !== size) {
      throw new Error(`${name}: ${bytes.length} bytes; an intro image is exactly ${size} bytes`);
    }
  }

  function imageInHeap(M, bytes, name) {
    checkSize(M, bytes, name);
    const size = M._mode13_image_size();
    const at = M._malloc(size);
    if (bytes === null) M._mode13_builtin_image(at);
    else M.HEAPU8.set(bytes, at);
    return at;
  }

  // The number the module gives the speaker model a user names ("cone", "cone-v1"), as play and
  // render take it; an error naming the models for none.
  function speakerNumber(M, name) {
    const number = M.ccall('mode13_speaker_model', 'number', ['string'], [name]);
    if (number < 0) {
      const names = M.UTF8ToString(M._mode13_speaker_models()).replaceAll('|', ', ');
      throw new Error(`speaker: ${JSON.stringify(name)} is not a speaker model (${names})`);
    }
    return number;
  }

  // ---- Test mode: as fast as it can, no pacing; the sound as a digest --------------------------

  function seconds(text, what) {
    const v = text.trim() === '' ? NaN : Number(text);
    if (!Number.isFinite(v) || v < 0 || v > 1e6) {
      throw new Error(`${what}: ${JSON.stringify(text)} is not a time from 0 to 1000000 seconds`);
    }
    return v;
  }

  async function runTest() {
    const pre = document.createElement('pre');
    pre.id = 'mode13-snapshots';
    let text;
    try {
      const keyAt = params.has('key-at') ? seconds(params.get('key-at'), 'key-at') : 10;
      const snapAt = (params.get('snap-at') || '').split(',').filter((s, i, all) =>
        all.length > 1 || s !== '').map((s) => seconds(s, 'snap-at'));
      const url = params.get('image');
      const [M, bytes] = await Promise.all([moduleReady, url ? fetchImage(url) : null]);
      const image = imageInHeap(M, bytes, url);
      // With ?speaker=NAME the sound too, through that model (and ?speaker-step-at=SECONDS,...).
      const speaker = params.has('speaker') ? speakerNumber(M, params.get('speaker')) : -1;
      const steps = (params.get('speaker-step-at') || '').split(',').filter((s) => s !== '')
        .map((s) => seconds(s, 'speaker-step-at'));
      const out = M.ccall('mode13_test', 'number',
                          ['number', 'number', 'string', 'number', 'string'],
                          [image, keyAt, snapAt.map(String).join(','), speaker, steps.join(',')]);
      text = M.UTF8ToString(out);
      M._free(out);
      M._free(image);
    } catch (e) {
      text = `error ${e.message}\ndone\n`;
    }
    pre.textContent = text;
    document.body.appendChild(pre);
  }

  // ---- The display ---------------------------------------------------------------------------

  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  // The module's answer for the view (mode13_player_view): the address of its pixels, the count
  // of rectangles written and their address.
  let viewAnswer = 0;
  let viewImage = null;  // ImageData over the module's view pixels
  let redraw = true;     // the canvas holds nothing of the view: the next draw writes all of it

  // The largest 4:3 rectangle in the stage, in device pixels, centred: the canvas's own size,
  // so that the browser puts its pixels on the screen as they are, scaling nothing.
  function layout() {
    const stage = $('stage');
    const ratio = window.devicePixelRatio || 1;
    const w = Math.floor(stage.clientWidth * ratio);
    const h = Math.floor(stage.clientHeight * ratio);
    let vw = w;
    let vh = Math.floor((w * 3) / 4);
    if (vh > h) {
      vh = h;
      vw = Math.floor((h * 4) / 3);
    }
    vw = Math.max(vw, 1);
    vh = Math.max(vh, 1);
    if (canvas.width !== vw || canvas.height !== vh) {
      canvas.width = vw;  // which clears it
      canvas.height = vh;
      redraw = true;
    }
    canvas.style.width = `${vw / ratio}px`;
    canvas.style.height = `${vh / ratio}px`;
    canvas.style.left = `${(w - vw) / 2 / ratio}px`;
    canvas.style.top = `${(h - vh) / 2 / ratio}px`;
  }

  // The picture due at `clock` onto the canvas, at 4:3 and sharply scaled: each emulated pixel
  // repeated a whole number of times on each axis, then only the rest smoothed, so edges stay
  // crisp at any size and a whole multiple is pixel-exact. The module scales it into the view
  // (through the palette by the code the play window's pixels go through), writing only what
  // changed; the page puts just those rectangles, and nothing when the picture is the one shown.
  function draw(clock) {
    if (viewAnswer === 0) viewAnswer = M._malloc(12);
    const width = canvas.width;
    const height = canvas.height;
    M._mode13_player_view(run.player, clock, width, height, redraw ? 1 : 0, viewAnswer);
    redraw = false;
    const [pixels, count, rects] = new Uint32Array(M.HEAPU8.buffer, viewAnswer, 3);
    if (count === 0) return;
    // Over the module's memory, so that only the rectangles are copied, straight into the
    // canvas; made again when the memory has grown or the view moved.
    if (viewImage === null || viewImage.data.buffer !== M.HEAPU8.buffer ||
        viewImage.data.byteOffset !== pixels || viewImage.width !== width ||
        viewImage.height !== height) {
      viewImage = new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, pixels, width * height * 4),
                                width, height);
    }
    const r = new Int32Array(M.HEAPU8.buffer, rects, 4 * count);
    for (let i = 0; i < 4 * count; i += 4) {
      context.putImageData(viewImage, 0, 0, r[i], r[i + 1], r[i + 2] - r[i], r[i + 3] - r[i + 1]);
      stats.pixels += (r[i + 2] - r[i]) * (r[i + 3] - r[i + 1]);
    }
    ++stats.draws;
    stats.view = `${width}x${height}`;
    if (stats.firstFrameMs === null) {
      stats.firstFrameMs = performance.now();  // from the start of the page's load
      if (params.has('stats')) {
        const nav = performance.getEntriesByType('navigation')[0] || {};
        const wasm = performance.getEntriesByType('resource').find((e) => e.name.endsWith('.wasm'));
        console.log(`mode13 first frame ${stats.firstFrameMs.toFixed(1)} ms; page arrived ` +
                    `${(nav.responseEnd || 0).toFixed(1)}, wasm arrived ` +
                    `${wasm ? wasm.responseEnd.toFixed(1) : '?'}, module ready ` +
                    `${stats.moduleMs.toFixed(1)} ms`);
      }
    }
  }

  // ---- Keys ----------------------------------------------------------------------------------

  // KeyboardEvent.code to the key's USB HID usage, the name the emulated keyboard knows it by.
  const usages = (() => {
    const u = {
      Enter: 0x28, Escape: 0x29, Backspace: 0x2a, Tab: 0x2b, Space: 0x2c, Minus: 0x2d,
      Equal: 0x2e, BracketLeft: 0x2f, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33,
      Quote: 0x34, Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39,
      PrintScreen: 0x46, ScrollLock: 0x47, Pause: 0x48, Insert: 0x49, Home: 0x4a, PageUp: 0x4b,
      Delete: 0x4c, End: 0x4d, PageDown: 0x4e, ArrowRight: 0x4f, ArrowLeft: 0x50,
      ArrowDown: 0x51, ArrowUp: 0x52, NumLock: 0x53, NumpadDivide: 0x54, NumpadMultiply: 0x55,
      NumpadSubtract: 0x56, NumpadAdd: 0x57, NumpadEnter: 0x58, Numpad0: 0x62,
      NumpadDecimal: 0x63, IntlBackslash: 0x64,
    };
    for (let i = 0; i < 26; ++i) u[`Key${String.fromCharCode(65 + i)}`] = 0x04 + i;
    for (let i = 1; i <= 9; ++i) u[`Digit${i}`] = 0x1d + i;
    u.Digit0 = 0x27;
    for (let i = 1; i <= 12; ++i) u[`F${i}`] = 0x39 + i;
    for (let i = 1; i <= 9; ++i) u[`Numpad${i}`] = 0x58 + i;
    return u;
  })();
  const space = 0x2c;

  function shiftStates(e) {
    const lock = (k) => (e.getModifierState && e.getModifierState(k) ? 1 : 0);
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
           (lock('CapsLock') << 3) | (lock('NumLock') << 4);
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  // ---- Playing -------------------------------------------------------------------------------

  let M = null;
  let audio = null;       // {context, node, gain} once the worklet runs
  let run = null;         // the run playing
  let muted = false;
  let speaker = 0;        // the number of the speaker model heard, the Speaker control's

  // The clock the run is paced by, in nanoseconds, and the one the display and the speaker
  // show it at. With sound both are the audio clock: currentTime is where the worklet stands
  // (plus the lead the run keeps over it), the output timestamp what is being heard. Without,
  // both are performance.now().
  function paceClock() {
    if (run.sound) return (audio.context.currentTime + runAhead) * 1e9;
    return performance.now() * 1e6;
  }
  function shownClock() {
    if (!run.sound) return performance.now() * 1e6;
    const c = audio.context;
    const ts = c.getOutputTimestamp ? c.getOutputTimestamp() : {};
    const t = ts.contextTime !== undefined ? ts.contextTime : c.currentTime - c.baseLatency;
    return t * 1e9;
  }

  // Resumes the run: it goes through every retrace due on its clock and hands control back at
  // the first that is not; then the new samples go to the worklet.
  function pump() {
    if (run === null || !run.started || run.busy) return;
    run.busy = true;
    try {
      const wake = M.mode13Wake;
      if (wake && !run.ended) {
        M.mode13Wake = null;
        wake();  // the run goes on, synchronously, to its next pause
      }
      sendSamples();
      stats.virtual = M._mode13_player_now(run.player) / 1e9;
    } finally {
      run.busy = false;
    }
  }

  function sendSamples() {
    if (run.sound) {
      // Sample n sounds at audio frame n + offset: virtual time 0 sounds where the run's clock
      // has it due. A stall that re-anchored the clock moves it.
      const origin = M._mode13_player_origin(run.player);
      const offset = Number.isNaN(origin) ? null : Math.round((origin / 1e9) * sampleRate);
      if (offset !== null && offset !== run.offset) {
        run.offset = offset;
        audio.node.port.postMessage({ type: 'start', offset });
      }
    }
    const count = M._mode13_player_sample_count(run.player);
    if (count === 0) return;
    if (run.sound) {
      const at = M._mode13_player_samples(run.player) / 4;
      const samples = M.HEAPF32.slice(at, at + count);
      const first = M._mode13_player_first_sample(run.player);
      audio.node.port.postMessage({ type: 'samples', first, samples }, [samples.buffer]);
    }
    M._mode13_player_samples_taken(run.player);
  }

  // The picture due now onto the canvas (before the run starts, the screen it starts from).
  function drawNow() {
    if (run === null) return;
    layout();
    draw(run.started ? shownClock() : 0);
  }

  // Animation frames are asked for only while they have work: without sound they pace the run,
  // so every one; with sound (whose beat paces it) only while a picture the canvas does not show
  // yet is waiting, so that a still picture costs none.
  let animating = false;
  function wantAnimation() {
    if (animating || run === null || !run.started) return;
    if (run.sound && M._mode13_player_picture_waiting(run.player, shownClock()) !== 1) return;
    animating = true;
    requestAnimationFrame(animate);
  }

  function animate() {
    animating = false;
    pump();
    drawNow();
    wantAnimation();
  }

  async function stopRun() {
    if (run === null) return;
    const old = run;
    run = null;
    if (audio !== null) audio.node.port.postMessage({ type: 'stop' });
    if (!old.ended && old.done) {
      M._mode13_player_abandon(old.player);
      const wake = M.mode13Wake;
      M.mode13Wake = null;
      if (wake) wake();
      await old.done;
    }
    M._mode13_player_delete(old.player);
  }

  // Another image in place of the one playing; one that is no image leaves it playing.
  async function play(bytes, name) {
    checkSize(M, bytes, name);
    await stopRun();
    prepare(bytes, name, name);
    startOrAsk();
  }

  // A new run of the image, its first screen drawn, not started; `said` goes in the status.
  function prepare(bytes, name, said) {
    const image = imageInHeap(M, bytes, name);
    const player = M._mode13_player_new(image, speaker);
    M._free(image);
    run = { player, started: false, ended: false, busy: false, done: null, sound: false,
            offset: null };
    drawNow();  // the text screen the intro starts from
    status(said);
  }

  // Starts the run at once, or, when the browser holds the sound back until a gesture, shows
  // the overlay that asks for one.
  function startOrAsk() {
    if (audio !== null && audio.context.state !== 'running') {
      $('overlay').hidden = false;  // the browser holds the sound back until a gesture
      return;
    }
    start();
  }

  function start() {
    $('overlay').hidden = true;
    const r = run;
    if (r === null || r.started) return;
    r.started = true;
    // With sound only if the audio clock runs: a clock that stands would hold the run.
    r.sound = audio !== null && audio.context.state === 'running';
    // The run starts here and goes on, synchronously, until a retrace that is not yet due; its
    // first retrace anchors the clock, so the setting up (the synthesis' table) costs no sound.
    M.mode13Clock = paceClock;
    r.done = M.ccall('mode13_player_run', 'number', ['number'], [r.player], { async: true });
    r.done.then((code) => {
      if (run !== r || code < 0) return;
      r.ended = true;
      sendSamples();
      if (r.sound) {
        const end = M._mode13_player_first_sample(r.player);
        audio.node.port.postMessage({ type: 'end', end });
      }
      status(`the intro ended, exit code ${code}`);
    });
    pump();
    wantAnimation();
  }

  // The gesture that lets the sound start: it starts the run, and gives the intro no key.
  function startByGesture() {
    if (run === null || run.started) return;
    const r = run;
    if (audio === null) {
      start();
      return;
    }
    audio.context.resume().catch(() => {}).then(() => {
      if (run === r) start();
    });
  }

  async function openAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    try {
      const context = new Context({ sampleRate, latencyHint: 'interactive' });
      if (!context.audioWorklet) return null;  // not a secure context
      await context.audioWorklet.addModule('speaker-worklet.js');
      const node = new AudioWorkletNode(context, 'mode13-speaker',
                                        { numberOfInputs: 0, outputChannelCount: [1] });
      const gain = context.createGain();
      node.connect(gain).connect(context.destination);
      node.port.onmessage = (e) => {
        stats.rate = e.data.rate;
        stats.played = e.data.played;
        stats.underruns = e.data.underruns;
        pump();  // the audio clock's beat drives the run even where animation frames stop
        wantAnimation();
      };
      // Without a gesture the context may stay suspended: then the overlay asks for one.
      await Promise.race([context.resume(), new Promise((r) => setTimeout(r, 150))]);
      return { context, node, gain };
    } catch (e) {
      console.warn(`mode13: no sound: ${e.message}`);
      return null;
    }
  }

  // The models in the Speaker control, `chosen` selected (?speaker=, or the module's default).
  function fillSpeakers(chosen) {
    const select = $('speaker');
    M.UTF8ToString(M._mode13_speaker_models()).split('|').forEach((name, number) => {
      select.add(new Option(name, String(number), false, number === chosen));
    });
    speaker = chosen;
  }

  // The model numbered `number` heard from the run's next retrace on, and by the runs after it.
  function chooseSpeaker(number) {
    speaker = number;
    $('speaker').value = String(number);
    if (run !== null) M._mode13_player_speaker(run.player, number);
  }

  function setVolume() {
    if (audio === null) return;
    const v = Number($('volume').value) / 100;
    audio.gain.gain.value = muted ? 0 : v;
    $('mute').textContent = muted ? 'Unmute' : 'Mute';
  }

  // A keystroke into the BIOS buffer, once the intro runs; before that a key is the gesture
  // that starts it (and its sound), and the intro does not get it. True when the page took it.
  function press(usage, states) {
    if (run === null) return false;
    if (!run.started) {
      startByGesture();
      return true;
    }
    if (M._mode13_player_press(run.player, usage, states) !== 1) return false;
    ++stats.keys;
    return true;
  }

  // A click on the picture is Space once the intro runs, unless it is the first of a double
  // click, which toggles full screen and gives the intro nothing: the Space waits until no
  // second click can come.
  let pendingTap = null;
  function tap(e) {
    if (pendingTap !== null) {
      clearTimeout(pendingTap);
      pendingTap = null;
    }
    if (run === null || !run.started) {
      startByGesture();
      return;
    }
    if (e.detail > 1) return;
    pendingTap = setTimeout(() => {
      pendingTap = null;
      press(space, 0);
    }, doubleClickMs);
  }

  async function playFile(file) {
    try {
      await play(new Uint8Array(await file.arrayBuffer()), file.name);
    } catch (e) {
      status(e.message);
    }
  }

  async function main() {
    const url = params.get('image');
    const soundOff = params.has('mute');
    const image = url ? fetchImage(url).catch((e) => e) : Promise.resolve(null);
    M = await moduleReady;
    sampleRate = M._mode13_sample_rate();
    muted = soundOff;
    let speakerSaid = '';
    let chosen = M._mode13_default_speaker_model();
    if (params.has('speaker')) {
      try {
        chosen = speakerNumber(M, params.get('speaker'));
      } catch (e) {
        const name = M.UTF8ToString(M._mode13_speaker_models()).split('|')[chosen];
        speakerSaid = `; ${e.message}, the ${name} heard`;
      }
    }
    fillSpeakers(chosen);
    window.addEventListener('resize', drawNow);
    const bytes = await image;
    // An image that cannot play is said, and stays said while the built-in intro plays.
    if (bytes instanceof Error) {
      prepare(null, '', `${bytes.message}; playing the built-in intro${speakerSaid}`);
    } else {
      try {
        prepare(bytes, url, (url || 'built-in intro') + speakerSaid);
      } catch (e) {
        prepare(null, '', `${e.message}; playing the built-in intro${speakerSaid}`);
      }
    }
    // Sound only after the first frame: opening the audio device holds up the page's thread
    // for a good part of 100 ms.
    audio = soundOff ? null : await openAudio();
    setVolume();
    startOrAsk();

    $('overlay').addEventListener('click', (e) => {
      e.stopPropagation();
      startByGesture();
    });
    $('mute').addEventListener('click', () => { muted = !muted; setVolume(); });
    $('volume').addEventListener('input', setVolume);
    $('speaker').addEventListener('change', (e) => chooseSpeaker(Number(e.target.value)));
    $('fullscreen').addEventListener('click', toggleFullscreen);
    $('file').addEventListener('change', (e) => {
      if (e.target.files.length > 0) playFile(e.target.files[0]);
    });
    document.addEventListener('dragover', (e) => {
      e.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      document.body.classList.remove('dragging');
      if (e.dataTransfer.files.length > 0) playFile(e.dataTransfer.files[0]);
    });
    canvas.addEventListener('dblclick', toggleFullscreen);
    canvas.addEventListener('click', tap);
    window.addEventListener('keydown', (e) => {
      if (e.code === 'F11') {
        e.preventDefault();
        toggleFullscreen();
        return;
      }
      if (e.code === 'F9') {  // the next speaker model, as in play
        e.preventDefault();
        if (!e.repeat) chooseSpeaker((speaker + 1) % $('speaker').options.length);
        return;
      }
      if (e.target instanceof HTMLInputElement && e.target.type === 'range') return;
      if (e.target instanceof HTMLSelectElement) return;  // its keys choose in it
      // Space or Enter on a focused control works that control (Full screen, Mute, Image…)
      // and is no keystroke for the intro.
      const activates = e.code === 'Space' || e.code === 'Enter' || e.code === 'NumpadEnter';
      if (activates && e.target instanceof Element && e.target.closest('#controls')) return;
      const usage = usages[e.code];
      if (usage === undefined || e.repeat || e.metaKey) return;
      if (press(usage, shiftStates(e))) e.preventDefault();
    });
    if (params.has('stats')) {
      setInterval(() => {
        stats.wall = performance.now() / 1000;
        console.log(`mode13 stats ${JSON.stringify(stats)}`);
      }, 1000);
    }
  }

  if (params.has('test')) runTest();
  else main();
})();
