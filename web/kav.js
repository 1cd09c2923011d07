// The show in a web page: what KAV.BAT does (the setup, then the parts of its
// launch list, each with its song), the files the programs open, the keys, the
// page's clock and the sound. Each program is a module of its own (setup.js,
// KAV.051.js, ...); it calls back into `page` while it runs.
//
// URL options: a bare parameter (?x) is an argument of the setup, so ?x with
// stored settings skips the menus as `KAV.BAT x` does; start=SCENE|[end:]ORDER[:ROW]
// and overlay=1 as the player's --start and --overlay. For the tests and the
// bench scripts: fast=1 runs unpaced (virtual time as fast as it goes),
// hashes=1 records every refresh's hash, soundhash=1 the SHA-256 of each
// part's sound, keys=SCRIPT types into the setup and lastkeys=SCRIPT into the
// last part (as tonvex --render-keys), costs=1 records what each refresh
// cost the program,
// prm=TEXT plays that options file without the setup, only=setup
// stops after the setup, fresh=1 forgets the stored settings first.
'use strict';

(() => {
  const params = new URLSearchParams(location.search);
  const statusLine = document.getElementById('status');
  const screen = document.getElementById('screen');
  const draw2d = screen.getContext('2d', { alpha: false });

  const DATA_FILES = ['SNX.NFO', 'kav.006', 'kav.007', 'kav.008', 'kav.009', 'kav.010', 'kav.011', 'kav.020',
    'kav.021', 'kav.025', 'kav.026', 'kav.027', 'kav.028', 'kav.030', 'kav.031', 'kav.032', 'KAV.003', 'KAV.004'];
  // The programs a launch list may name, and the module each is: the end
  // part has no reals, so one module serves both names.
  const MODULES = { setup: 'setup', 'KAV.051': 'KAV.051', 'KAV.001': 'KAV.001', 'KAV.052': 'KAV.052',
    'KAV.002': 'KAV.052' };
  const STORED = ['SNX.CFG'];
  const SOUND_LEAD_S = 0.1;  // the first sound is put this far ahead of the audio clock
  const VIEWER_KEYS = new Set(['F1', 'F2', 'F3', 'F11', 'Pause']);

  // What the tests read, as the show goes and once `done` is set.
  const results = { done: false, error: null, programs: [], hashes: {}, sound: {}, files: {}, stats: { lost: 0, underruns: 0, maxQueueS: 0, maxBlockS: 0 }, costs: [], firstPictureMs: 0, program: '',
    refresh: -1, hash: '', overlay: '', paused: false, soundState: '' };
  window.kavShow = results;

  const say = (text) => { statusLine.textContent = text; };
  const fail = (text) => { say(text); results.error = text; results.done = true; };

  // ---- the screen: the largest 4:3 box in the window, every pixel sharp ----
  function layout() {
    const unit = Math.max(1, Math.min(window.innerWidth / 4, window.innerHeight / 3));
    screen.style.width = `${Math.floor(unit * 4)}px`;
    screen.style.height = `${Math.floor(unit * 3)}px`;
  }
  window.addEventListener('resize', layout);
  layout();
  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  screen.addEventListener('dblclick', toggleFullScreen);

  // ---- the clock the programs are paced by ----
  // Show time in microseconds: the sound's once it plays, the page's own
  // before; both stand still while the show is paused. A program may run as
  // far ahead of it as the sound is queued ahead (paceUs); its pictures wait
  // in a queue for their moment.
  const clock = { baseUs: 0, originMs: 0, heldMs: 0, pausedAtMs: null };
  const sound = { context: null, rate: 0, channels: 2, t0: 0, next: 0, startUs: 0, playing: false, underruns: 0,
    maxQueueS: 0, kept: [], frames: 0, part: '' };
  let userPaused = false;
  let gestureSeen = false;

  function startClock(us) {
    clock.baseUs = us;
    clock.originMs = performance.now();
    clock.heldMs = 0;
    if (clock.pausedAtMs !== null) clock.pausedAtMs = clock.originMs;
  }
  function clockUs() {
    if (sound.playing) return sound.startUs + (sound.context.currentTime - sound.t0) * 1e6;
    const now = clock.pausedAtMs ?? performance.now();
    return clock.baseUs + (now - clock.originMs - clock.heldMs) * 1000;
  }
  const paceUs = () => clockUs() + (sound.playing ? SOUND_LEAD_S * 1e6 : 0);
  // The output comes back at show time `us` after a hold: the clock goes on
  // from there (the sound, once it plays, sets it anew with its first block).
  function clockFrom(us) {
    if (!sound.playing) startClock(us);
  }
  function setPaused(paused) {
    if ((clock.pausedAtMs !== null) === paused) return;
    if (paused) {
      clock.pausedAtMs = performance.now();
    } else {
      clock.heldMs += performance.now() - clock.pausedAtMs;
      clock.pausedAtMs = null;
    }
    if (sound.context) (paused ? sound.context.suspend() : sound.context.resume()).catch(() => {});
    if (page.module) page.module._KavCanvasPause(paused ? 1 : 0);
    results.paused = paused;
  }
  const followPause = () => setPaused(userPaused || document.hidden);
  document.addEventListener('visibilitychange', followPause);

  // ---- the sound: each block the player hands over is put right after the
  // one before on the audio clock; after a gap (the output held back) the
  // clock starts anew at the block's show time ----
  function soundBegin(rate, channels) {
    sound.part = results.program;
    sound.kept = [];
    sound.frames = 0;
    sound.playing = false;
    sound.rate = rate;
    sound.channels = channels;
    if (!page.paced || !window.AudioContext) return;
    if (!sound.context || sound.context.sampleRate !== rate) {
      if (sound.context) sound.context.close();
      sound.context = new AudioContext({ sampleRate: rate, latencyHint: 'playback' });
      const context = sound.context;
      context.addEventListener('statechange', () => { results.soundState = context.state; });
    }
    if (clock.pausedAtMs === null) sound.context.resume().catch(() => {});
    // Without a key or click on the page yet (?x with stored settings) the
    // browser holds the sound back, and the show waits for it.
    if (sound.context.state !== 'running' && !gestureSeen) say('Press a key or click to start the show with its sound.');
  }
  function soundBlock(samples, atUs, gap) {
    if (params.get('soundhash') === '1') sound.kept.push(new Uint8Array(samples.buffer.slice(samples.byteOffset, samples.byteOffset + samples.byteLength)));
    const channels = sound.channels;
    const frames = samples.length / channels;
    sound.frames += frames;
    results.stats.maxBlockS = Math.max(results.stats.maxBlockS, frames / sound.rate);
    if (!sound.context) return;
    const ctx = sound.context;
    const block = ctx.createBuffer(2, frames, sound.rate);
    const left = block.getChannelData(0);
    const right = block.getChannelData(1);
    for (let i = 0; i < frames; ++i) {
      left[i] = samples[i * channels] / 32768;
      right[i] = samples[i * channels + channels - 1] / 32768;
    }
    const source = ctx.createBufferSource();
    source.buffer = block;
    source.connect(ctx.destination);
    if (gap || !sound.playing) {
      if (sound.playing) pictures.length = 0;  // a jump: what was queued is gone
      sound.startUs = atUs;
      sound.t0 = ctx.currentTime + SOUND_LEAD_S;
      sound.next = sound.t0;
      sound.playing = true;
    } else if (sound.next < ctx.currentTime) {
      // Late: the clock goes on from where the sound can still be put.
      ++sound.underruns;
      const late = ctx.currentTime + 0.02 - sound.next;
      sound.t0 += late;
      sound.next += late;
    }
    source.start(sound.next);
    sound.next += frames / sound.rate;
    sound.maxQueueS = Math.max(sound.maxQueueS, sound.next - ctx.currentTime);
    results.stats.underruns = sound.underruns;
    results.stats.maxQueueS = sound.maxQueueS;
  }
  // The part's last sound is in: the SHA-256 of all it handed over (soundhash=1).
  function soundEnd() {
    const record = { frames: sound.frames, hash: '' };
    if (sound.part) results.sound[sound.part] = record;
    const kept = sound.kept;
    sound.kept = [];
    sound.playing = false;
    sound.part = '';
    if (kept.length === 0) return;
    const all = new Uint8Array(kept.reduce((n, k) => n + k.length, 0));
    kept.reduce((at, k) => { all.set(k, at); return at + k.length; }, 0);
    results.pending = (results.pending || 0) + 1;
    crypto.subtle.digest('SHA-256', all).then((digest) => {
      record.hash = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
      --results.pending;
    });
  }

  // ---- the pictures: each shown when the clock reaches its moment ----
  const pictures = [];  // { image, atUs }, oldest first
  const spare = [];
  let shownImage = null;
  function drawDue() {
    const now = clockUs();
    let due = null;
    while (pictures.length > 0 && pictures[0].atUs <= now) {
      if (due) { spare.push(due.image); ++results.stats.lost; }
      due = pictures.shift();
    }
    if (due) {
      if (screen.width !== due.image.width || screen.height !== due.image.height) {
        screen.width = due.image.width;
        screen.height = due.image.height;
      }
      draw2d.putImageData(due.image, 0, 0);
      if (!results.firstPictureMs) results.firstPictureMs = performance.now();
      if (shownImage) spare.push(shownImage);
      shownImage = due.image;
      results.shownUs = due.atUs;
      results.shownAtMs = performance.now();
      results.avOffsetUs = now - due.atUs;
      // Paced, the overlay shows it (as the picture ahead of the sound).
      if (page.paced && page.module) page.module._KavCanvasShownOffset(due.atUs - now);
    }
    requestAnimationFrame(drawDue);
  }
  requestAnimationFrame(drawDue);
  function takeImage(width, height) {
    while (spare.length > 0) {
      const image = spare.pop();
      if (image.width === width && image.height === height) return image;
    }
    return new ImageData(width, height);
  }

  // ---- keys: set-1 scan codes of the US layout, grey keys extended ----
  const SCAN = {};
  const row = (codes, first) => codes.forEach((c, i) => { SCAN[c] = [first + i, false]; });
  row(['Escape', 'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8', 'Digit9', 'Digit0',
    'Minus', 'Equal', 'Backspace', 'Tab', 'KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO',
    'KeyP', 'BracketLeft', 'BracketRight', 'Enter', 'ControlLeft', 'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH',
    'KeyJ', 'KeyK', 'KeyL', 'Semicolon', 'Quote', 'Backquote', 'ShiftLeft', 'Backslash', 'KeyZ', 'KeyX', 'KeyC',
    'KeyV', 'KeyB', 'KeyN', 'KeyM', 'Comma', 'Period', 'Slash', 'ShiftRight', 'NumpadMultiply', 'AltLeft', 'Space',
    'CapsLock', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'NumLock', 'ScrollLock', 'Numpad7',
    'Numpad8', 'Numpad9', 'NumpadSubtract', 'Numpad4', 'Numpad5', 'Numpad6', 'NumpadAdd', 'Numpad1', 'Numpad2',
    'Numpad3', 'Numpad0', 'NumpadDecimal'], 0x01);
  SCAN.F11 = [0x57, false];
  SCAN.F12 = [0x58, false];
  Object.entries({ ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d, Home: 0x47, End: 0x4f,
    PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53, NumpadEnter: 0x1c, NumpadDivide: 0x35,
    ControlRight: 0x1d, AltRight: 0x38 }).forEach(([c, s]) => { SCAN[c] = [s, true]; });
  const CONTROL_CHARS = { Enter: 13, NumpadEnter: 13, Escape: 27, Backspace: 8, Tab: 9 };

  function characterOf(e, extended) {
    if (extended && e.code !== 'NumpadEnter' && e.code !== 'NumpadDivide') return 0;
    if (e.code in CONTROL_CHARS) return CONTROL_CHARS[e.code];
    if (e.key.length !== 1) return 0;
    const c = e.key.charCodeAt(0);
    if (c > 0xff) return 0;
    if (e.ctrlKey && /[a-z]/i.test(e.key)) return e.key.toLowerCase().charCodeAt(0) - 96;
    return c;
  }
  function firstGesture() {
    if (gestureSeen) return;
    gestureSeen = true;
    if (sound.context) {
      sound.context.resume().catch(() => {});
      say('');
    }
  }
  function onKey(e, down) {
    firstGesture();
    if (VIEWER_KEYS.has(e.code) || VIEWER_KEYS.has(e.key)) {
      e.preventDefault();
      if (!down || e.repeat) return;
      if (e.code === 'F11') toggleFullScreen();
      else if (e.code === 'F1' && page.module) page.module._KavCanvasOverlay();
      else if (e.code === 'F3' && page.module) page.module._KavCanvasNextScene();
      else if (e.code === 'F2' || e.key === 'Pause') { userPaused = !userPaused; followPause(); }
      return;
    }
    const key = SCAN[e.code];
    if (!key || !page.module) return;
    e.preventDefault();
    const [scan, extended] = key;
    page.module._KavCanvasKey(down ? scan : scan | 0x80, down ? characterOf(e, extended) : 0, extended ? 1 : 0);
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  window.addEventListener('pointerdown', firstGesture);

  // ---- what the programs call ----
  const page = {
    module: null,
    paced: params.get('fast') !== '1',
    paceUs,
    clockFrom,
    // `begunMs` (performance.now()) is when the program began to make the picture.
    draw(rgba, width, height, refresh, atUs, hashHigh, hashLow, begunMs) {
      page.drawn = true;
      results.refresh = refresh;
      results.hash = hashHigh.toString(16).padStart(8, '0') + hashLow.toString(16).padStart(8, '0');
      const image = takeImage(width, height);
      image.data.set(rgba);
      if (params.get('costs') === '1') results.costs.push([refresh, performance.now() - begunMs]);
      if (!page.paced) {
        // Unpaced: the latest picture goes up whenever the page draws.
        pictures.length = 0;
        pictures.push({ image, atUs: -Infinity });
      } else {
        pictures.push({ image, atUs });
      }
    },
    soundBegin,
    soundBlock,
    soundEnd,
    endedUs: 0,
    drawn: false,  // a picture was drawn: the output of the launch list has begun
    // A program that ended during the jump to the next scene names the scene
    // of a later part the jump heads for: the next program's output begins there.
    jumpTo: '',
    programEnded(us, jumpTo) { page.endedUs = us; page.jumpTo = jumpTo; },
    // The overlay's lines, one a line, whenever a picture with it is made.
    overlayShown(text) { results.overlay = text; },
  };

  // ---- files: fetched once with a progress line; SNX.CFG kept in IndexedDB ----
  const files = {};
  async function fetchAll(names) {
    const total = { bytes: 0, done: 0, files: 0 };
    const report = () => say(`Loading the show: ${total.files} of ${names.length} files, ` +
      `${(total.done / 1048576).toFixed(1)} MB`);
    await Promise.all(names.map(async (name) => {
      const response = await fetch(name);
      if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
      const reader = response.body.getReader();
      const parts = [];
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        total.done += value.length;
        report();
      }
      const data = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
      parts.reduce((at, p) => { data.set(p, at); return at + p.length; }, 0);
      files[name] = data;
      ++total.files;
      report();
    }));
  }
  function openStore() {
    return new Promise((resolve) => {
      if (!window.indexedDB) { resolve(null); return; }
      const request = indexedDB.open('kav', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('files');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
    });
  }
  function storeRequest(db, mode, act) {
    return new Promise((resolve) => {
      if (!db) { resolve(undefined); return; }
      const request = act(db.transaction('files', mode).objectStore('files'));
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(undefined);
    });
  }

  // ---- running one program ----
  const loadedScripts = new Map();
  function loadScript(src) {
    if (!loadedScripts.has(src)) {
      loadedScripts.set(src, new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = src;
        s.onload = resolve;
        s.onerror = () => reject(new Error(`${src} could not be loaded`));
        document.head.appendChild(s);
      }));
    }
    return loadedScripts.get(src);
  }
  function readFile(fs, name) {
    try { return fs.readFile(name); } catch (e) { return null; }
  }
  async function runProgram(program, args, env) {
    const name = MODULES[program];
    if (!name) throw new Error(`the launch list names ${program}, which this show does not have`);
    await loadScript(`${name}.js`);
    const factory = window[`kav_${name.replace(/\./g, '_')}`];
    const output = [];
    return new Promise((resolve, reject) => {
      let module = null;
      factory({
        kavPage: page,
        noInitialRun: true,
        thisProgram: program,
        locateFile: (path) => path,
        print: (text) => { output.push(text); console.log(`${program}: ${text}`); },
        printErr: (text) => console.warn(`${program}: ${text}`),
        preRun: [(m) => {
          for (const [file, data] of Object.entries(files)) m.FS.writeFile(file, data);
          Object.assign(m.ENV, env);
        }],
        onExit: (code) => {
          page.module = null;
          const record = { program, code, output: output.join('\n') };
          results.programs.push(record);
          setTimeout(() => resolve({ code, fs: module.FS }), 0);
        },
        onAbort: (what) => { page.module = null; reject(new Error(`${program} stopped: ${what}`)); },
      }).then((m) => {
        module = m;
        page.module = m;
        results.program = program;
        startClock(Number(env.KAV_TIME_START_US || 0));
        m.callMain(args);
      }, reject);
    });
  }
  function collectHashes(program, fs) {
    const text = readFile(fs, '/hashes.txt');
    if (text) results.hashes[program] = new TextDecoder().decode(text);
  }

  // The launch list's lines, "SONG /sh:PROGRAM", in order.
  function launchList(prm) {
    const lines = [];
    for (const line of prm.split(/\r?\n/)) {
      const m = /^[\s/]*(\S+)\s+\/sh:(\S+)/i.exec(line);
      if (m) lines.push({ song: m[1], program: m[2] });
    }
    return lines;
  }
  function baseEnv() {
    const env = { KAV_DISPLAY: 'canvas' };
    if (params.get('hashes') === '1') env.KAV_CAPTURE_HASHES = '/hashes.txt';
    return env;
  }

  async function runShow() {
    if (typeof WebAssembly !== 'object') {
      fail('This show needs WebAssembly, which this browser does not have (or has turned off).');
      return;
    }
    const noSound = !window.AudioContext;
    await fetchAll(DATA_FILES);
    const store = await openStore();
    if (params.get('fresh') === '1') await storeRequest(store, 'readwrite', (s) => s.clear());
    for (const name of STORED) {
      const data = await storeRequest(store, 'readonly', (s) => s.get(name));
      if (data) files[name] = new Uint8Array(data);
    }
    say(noSound ? 'This browser has no Web Audio: the show plays without its music.' : '');

    if (params.has('prm')) {
      files['SNX.PRM'] = new TextEncoder().encode(params.get('prm'));
    } else {
      const setupArgs = [...params.entries()].filter(([, v]) => v === '').map(([k]) => k);
      const env = baseEnv();
      if (params.has('keys')) env.KAV_KEYS = params.get('keys');
      const setup = await runProgram('setup', setupArgs, env);
      collectHashes('setup', setup.fs);
      for (const name of [...STORED, 'SNX.PRM']) {
        const data = readFile(setup.fs, name);
        if (!data) continue;
        files[name] = data;
        results.files[name] = new TextDecoder('latin1').decode(data);
        if (STORED.includes(name)) await storeRequest(store, 'readwrite', (s) => s.put(data, name));
      }
      if (setup.code !== 0) {
        say(`The setup ended with exit code ${setup.code}: the show does not start. Reload the page to try again.`);
        results.done = true;
        return;
      }
      if (!files['SNX.PRM']) { fail('The setup wrote no SNX.PRM.'); return; }
      if (params.get('only') === 'setup') { results.done = true; return; }
    }
    const launch = launchList(new TextDecoder('latin1').decode(files['SNX.PRM']));

    let startUs = 0;
    page.drawn = false;
    for (const [index, line] of launch.entries()) {
      const env = { ...baseEnv(), KAV_LAUNCH_LINE: String(index), KAV_SONG: line.song,
        KAV_TIME_START_US: String(startUs) };
      // Each program is held back for the start until one has begun its output.
      if (params.has('start') && !page.drawn) env.KAV_START = params.get('start');
      if (page.jumpTo) env.KAV_START = page.jumpTo;
      if (params.get('overlay') === '1') env.KAV_OVERLAY = '1';
      if (params.has('lastkeys') && index === launch.length - 1) env.KAV_KEYS = params.get('lastkeys');
      const part = await runProgram(line.program, [], env);
      collectHashes(line.program, part.fs);
      startUs = page.endedUs;
      if (part.code !== 0) {
        say(`${line.program} ended with exit code ${part.code}.`);
        results.done = true;
        return;
      }
    }
    say('The show has ended. Reload the page to watch it again.');
    results.done = true;
  }

  runShow().catch((e) => fail(`The show stopped: ${e.message}`));
})();
