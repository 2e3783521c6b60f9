// The page around the program: loads paintitwarm.wasm and the data files,
// plays the show on the canvas in step with its music, or draws the still
// frame of ?at=MS&step=LIST. Its state is on <html data-state>: loading,
// ready (waiting for a click or key to allow sound), playing, ended, failed
// or still; data-music-ms is the music time of the frame last drawn.

import { attachControls } from './controls.js';

const kPictureWidth = 640;
const kPictureHeight = 600;
// pw_web_frame's answer once the show is over (src/platform/web/main.cpp).
const kFrameEnded = 2;
const kDataFiles = ['music.ogg', 'font.bmp', '1.bmp'];

const root = document.documentElement;
const canvas = document.getElementById('screen');
const messageBox = document.getElementById('message');
const screen2d = canvas.getContext('2d', { alpha: false });

// A failure to tell the user in the program's words, rather than a fault.
class PageError extends Error {}

let core = null;
let stillMode = false;
let picture = null;

// Timings for the tests and the curious: milliseconds since the page's load.
const timings = {
  firstPicture: null,
  gesture: null,
  motion: null,
  frames: 0,
  passes: [],
  puts: [],
  lastFrame: null,
};

function setState(state) {
  if (root.dataset.state === state) return;
  root.dataset.state = state;
  player?.dispatchEvent(new Event('statechange'));
}

function say(lines, bigLine) {
  messageBox.replaceChildren();
  if (bigLine) {
    const big = document.createElement('div');
    big.className = 'big';
    big.textContent = bigLine;
    messageBox.append(big);
  }
  if (lines) messageBox.append(lines);
  messageBox.hidden = false;
}

function quiet() {
  messageBox.hidden = true;
}

function firstPicture() {
  if (timings.firstPicture === null) timings.firstPicture = performance.now();
}

function blank() {
  screen2d.fillStyle = '#000';
  screen2d.fillRect(0, 0, canvas.width, canvas.height);
}

function failed() {
  return root.dataset.state === 'failed';
}

function fail(message) {
  if (failed()) return;
  const playing = root.dataset.state === 'playing';
  setState('failed');
  if (playing) {
    try {
      core._pw_web_close();
    } catch {
      // The program itself failed: nothing more of it can be let go.
    }
  }
  music.stop();
  say(message);
}

// The canvas in device pixels, as large as the window holds both ways, so
// that the browser shows it one to one on the screen; the program enlarges
// the picture to it (a still frame stays at its own size). Its place on the
// page is a whole number of device pixels too, and the size the browser
// reports for it in device pixels has the last word.
let canvasSize = { width: kPictureWidth, height: kPictureHeight };

function setCanvasSize(width, height) {
  canvasSize = { width, height };
  if (core && (picture?.width !== width || picture?.height !== height)) core._pw_web_canvas_size(width, height);
  else if (!core && (canvas.width !== width || canvas.height !== height)) {
    canvas.width = width;
    canvas.height = height;
  }
}

function fit() {
  const ratio = window.devicePixelRatio || 1;
  const across = Math.max(1, Math.floor(innerWidth * ratio));
  const down = Math.max(1, Math.floor(innerHeight * ratio));
  let width = kPictureWidth;
  let height = kPictureHeight;
  if (!stillMode && across * kPictureHeight <= down * kPictureWidth) {
    width = across;
    height = Math.max(1, Math.floor((across * kPictureHeight) / kPictureWidth));
  } else if (!stillMode) {
    height = down;
    width = Math.max(1, Math.floor((down * kPictureWidth) / kPictureHeight));
  }
  // Lengths the layout holds exactly (it counts in 1/64 CSS pixels) that
  // are whole device pixels: at a ratio such as 2.625 only every 21st count
  // of device pixels is one, so the picture may give up a few. Where the
  // ratio has no such counts, a length a little over its device pixels
  // rounds down to them.
  const onGrid = (devicePixels) => {
    for (let count = devicePixels; count >= Math.max(0, devicePixels - 64); count--) {
      const units = (count * 64) / ratio;
      if (Math.abs(units - Math.round(units)) < 1e-6) return count;
    }
    return devicePixels;
  };
  const css = (devicePixels) => {
    const units = (devicePixels * 64) / ratio;
    return Math.abs(units - Math.round(units)) < 1e-6
      ? `${Math.round(units) / 64}px`
      : `${(devicePixels + 1 / 128) / ratio}px`;
  };
  width = onGrid(width);
  height = onGrid(height);
  const place = (room, size) => (room > size ? onGrid(Math.floor((room - size) / 2)) : 0);
  Object.assign(canvas.style, {
    width: css(width),
    height: css(height),
    left: css(place(across, width)),
    top: css(place(down, height)),
  });
  fitted = { width, height };
  setCanvasSize(width, height);
}

// A new pixel ratio (a zoom, a move to another screen) resizes nothing, yet
// changes the canvas's size in device pixels.
function onRatioChange() {
  matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener(
    'change',
    () => {
      fit();
      onRatioChange();
    },
    { once: true },
  );
}
onRatioChange();

// Where the browser can say how many device pixels the canvas covers, that
// is its size: a rounding in the page's layout never resamples the picture.
// Only a pixel's difference is taken from it: an emulated pixel ratio, as in
// the browser's tools, is not always in its count.
let fitted = { width: kPictureWidth, height: kPictureHeight };
if (typeof ResizeObserver === 'function') {
  try {
    new ResizeObserver(([entry]) => {
      const box = entry.devicePixelContentBoxSize?.[0];
      const near = (a, b) => Math.abs(a - b) <= 1;
      if (!stillMode && box && near(box.inlineSize, fitted.width) && near(box.blockSize, fitted.height)) {
        setCanvasSize(box.inlineSize, box.blockSize);
      }
    }).observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    // No device pixel boxes here: the size fit() worked out stands.
  }
}

// The music through WebAudio, played from AudioBufferSourceNodes whose start
// times on the audio context's clock are known exactly. The browser takes a
// second or more to decode the whole file, so the show starts on the first
// seconds decoded alone, and the whole takes over, sample for sample, once
// it is in.
const music = {
  context: null,
  opening: null,
  whole: null,
  source: null,
  sourceIsWhole: false,
  startTime: 0,
  ended: false,

  play(buffer, when, offset) {
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.connect(this.context.destination);
    const whole = buffer === this.whole;
    source.onended = () => {
      // Only the whole music's end is the end of the show.
      if (this.source === source && whole) this.ended = true;
    };
    source.start(when, offset);
    this.source = source;
    this.sourceIsWhole = whole;
    return source;
  },

  start() {
    this.stop();
    this.startTime = this.context.currentTime;
    this.ended = false;
    this.play(this.whole ?? this.opening, this.startTime, 0);
  },

  // The whole music is decoded: it takes over from the opening seconds a
  // little ahead, at the same place in the music.
  takeWhole(buffer) {
    this.whole = buffer;
    player.dispatchEvent(new Event('lengthchange'));
    const opening = this.source;
    if (!opening || this.sourceIsWhole) return;
    const when = this.context.currentTime + 0.05;
    this.play(buffer, when, when - this.startTime);
    opening.onended = null;
    opening.stop(when);
  },

  // What has left the speakers: the context's time since the start, less
  // the output latency. The output's own time stamp tells both at once, and
  // is carried on by the page's clock between the audio's blocks, which
  // currentTime moves in jumps of several milliseconds.
  heardMs() {
    if (!this.source) return -1;
    const stamp = this.context.getOutputTimestamp?.();
    if (stamp && stamp.performanceTime > 0) {
      const since = Math.max(0, performance.now() - stamp.performanceTime) / 1000;
      return (stamp.contextTime + since - this.startTime) * 1000;
    }
    return this.contextMs();
  },

  // The same from currentTime alone, for comparison.
  contextMs() {
    if (!this.source) return -1;
    const context = this.context;
    return (context.currentTime - this.startTime - (context.outputLatency ?? context.baseLatency ?? 0)) * 1000;
  },

  stop() {
    const source = this.source;
    this.source = null;
    if (!source) return;
    source.onended = null;
    try {
      source.stop();
    } catch {
      // Never started: nothing to stop.
    }
    source.disconnect();
  },
};

// The bytes of the Ogg pages that hold the first `seconds` of the music, or
// null where the music is shorter or its pages cannot be followed.
function openingPages(bytes, seconds) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let rate = 0;
  for (let offset = 0; offset + 27 <= bytes.length; ) {
    if (view.getUint32(offset) !== 0x4f676753) return null; // "OggS"
    const segments = bytes[offset + 26];
    let size = 27 + segments;
    for (let i = 0; i < segments && offset + 27 + i < bytes.length; i++) size += bytes[offset + 27 + i];
    const body = offset + 27 + segments;
    // The identification header: 1, "vorbis", version, channels, rate.
    if (rate === 0 && body + 16 <= bytes.length && bytes[body] === 1 && view.getUint32(body + 1) === 0x766f7262) {
      rate = view.getUint32(body + 12, true);
    }
    const granule = view.getUint32(offset + 6, true) + view.getUint32(offset + 10, true) * 2 ** 32;
    offset += size;
    if (rate > 0 && granule > rate * seconds && offset <= bytes.length) return bytes.slice(0, offset);
  }
  return null;
}

// Starts decoding the music: the opening seconds first, then the whole.
// Resolves to the first buffer the show can start on, null where the music
// cannot be decoded at all.
function decodeMusic(bytes) {
  const decode = (part) => music.context.decodeAudioData(part.buffer).catch(() => null);
  const opening = openingPages(bytes, 10);
  const openingDecoded = opening ? decode(opening) : Promise.resolve(null);
  const wholeDecoded = decode(bytes.slice());
  wholeDecoded.then((buffer) => {
    if (buffer) music.takeWhole(buffer);
    else fail('unable to open data/music.ogg');
  });
  return openingDecoded.then((buffer) => buffer ?? wholeDecoded).then((buffer) => {
    music.opening = buffer;
    return music.whole ?? buffer;
  });
}

const host = {
  present(pointer, canvasWidth, canvasHeight, timeMs, x, y, width, height) {
    const heap = core.HEAPU8;
    // The picture is read in place from the program's memory, which moves
    // only when it grows.
    if (
      !picture ||
      picture.data.buffer !== heap.buffer ||
      picture.pointer !== pointer ||
      picture.width !== canvasWidth ||
      picture.height !== canvasHeight
    ) {
      const bytes = new Uint8ClampedArray(heap.buffer, pointer, canvasWidth * canvasHeight * 4);
      picture = new ImageData(bytes, canvasWidth, canvasHeight);
      picture.pointer = pointer;
    }
    if (canvas.width !== canvasWidth || canvas.height !== canvasHeight) {
      canvas.width = canvasWidth;
      canvas.height = canvasHeight;
    }
    // The first picture, or one drawn before a resize, is drawn again at the
    // canvas's size.
    if (canvasWidth !== canvasSize.width || canvasHeight !== canvasSize.height) {
      core._pw_web_canvas_size(canvasSize.width, canvasSize.height);
      return;
    }
    const putStart = performance.now();
    if (width > 0) screen2d.putImageData(picture, 0, 0, x, y, width, height);
    timings.puts.push(performance.now() - putStart);
    if (timings.puts.length > 600) timings.puts.shift();
    root.dataset.musicMs = String(timeMs);
    firstPicture();
    if (timeMs > 0 && timings.motion === null) timings.motion = performance.now();
    timings.frames += 1;
    timings.lastFrame = { musicMs: timeMs, heardMs: music.heardMs(), contextMs: music.contextMs(), at: performance.now() };
  },
  setTitle(text) {
    document.title = text;
  },
  failure(message) {
    fail(message);
  },
  audioAvailable() {
    return music.context !== null;
  },
  musicStart() {
    music.start();
  },
  musicHeardMs() {
    return music.heardMs();
  },
  musicEnded() {
    return music.ended;
  },
  musicStop() {
    music.stop();
  },
  frame() {},
};

// Where each file the page loads comes from: beside the page, or from the
// page itself where it holds them all.
function resourceUrl(name) {
  return globalThis.pwInlineResources?.[name] ?? name;
}

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = () => resolve();
    script.onerror = () => reject(new PageError(`The program (${src}) could not be loaded.`));
    document.head.append(script);
  });
}

// The program's code, fetched at once beside its script and compiled as it
// comes in (read whole where the server does not say it is WebAssembly).
async function instantiate(fetching, imports) {
  const failure = new PageError('The program (paintitwarm.wasm) could not be loaded.');
  const response = await fetching.catch(() => null);
  if (!response?.ok) throw failure;
  try {
    return await WebAssembly.instantiateStreaming(response.clone(), imports);
  } catch {
    return WebAssembly.instantiate(await response.arrayBuffer(), imports).catch(() => {
      throw failure;
    });
  }
}

async function loadCore() {
  // The page in one file holds the program, its WebAssembly inside.
  if (window.createPaintItWarm) return window.createPaintItWarm({ pwHost: host, print() {}, printErr() {} });
  const fetching = fetch('paintitwarm.wasm');
  await loadScript('paintitwarm.js');
  let instantiating = null;
  const creating = window.createPaintItWarm({
    pwHost: host,
    print() {},
    printErr() {},
    instantiateWasm(imports, receive) {
      instantiating = instantiate(fetching, imports).then(({ instance, module }) => receive(instance, module));
      return {};
    },
  });
  await instantiating;
  return creating;
}

// Each data file's bytes, or null where it cannot be had: the program then
// says which, as it does for a file missing from its folder.
function fetchData() {
  return kDataFiles.map(async (name) => {
    try {
      const response = await fetch(resourceUrl(`data/${name}`));
      return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    } catch {
      return null;
    }
  });
}

function parseStill(params) {
  const at = params.get('at');
  if (!/^[0-9]{1,10}$/.test(at) || Number(at) > 2 ** 31 - 1) {
    throw new PageError(`at=${at} is not a music time in milliseconds (such as 40000)`);
  }
  return { at: Number(at), step: params.get('step') ?? '10' };
}

// One frame of the show on every animation frame, timed.
function frame() {
  if (root.dataset.state !== 'playing') return;
  const started = performance.now();
  const result = core._pw_web_frame();
  timings.passes.push(performance.now() - started);
  if (timings.passes.length > 600) timings.passes.shift();
  if (result === kFrameEnded) {
    end();
    return;
  }
  requestAnimationFrame(frame);
}

let decoding = null;

async function play() {
  const decoded = await decoding;
  if (failed()) return;
  if (!decoded) {
    fail('unable to open data/music.ogg');
    return;
  }
  if (music.context.state !== 'running') await music.context.resume();
  if (failed()) return;
  quiet();
  setState('playing');
  requestAnimationFrame(frame);
}

function end() {
  core._pw_web_close();
  blank();
  setState('ended');
  say('The show has ended. Click or press a key to play it again.');
}

// A click or a key (other than F and Escape) starts the show where the
// browser held its sound back, and plays it again once it has ended.
function onGesture() {
  const state = root.dataset.state;
  if (state !== 'ready' && state !== 'ended') return;
  timings.gesture = performance.now();
  timings.motion = null;
  // Resumed within the gesture itself, which is what allows the sound.
  const resuming = music.context.resume();
  if (state === 'ended' && !core._pw_web_open()) return;
  setState('loading');
  resuming.then(play, () => fail('This browser did not allow the sound to start.'));
}

addEventListener('resize', fit);

// A stand-in for the player the page is growing: pause, mute and the
// position over the show as it plays now.
const player = Object.assign(new EventTarget(), {
  muted: false,
  start: () => onGesture(),
  pause() {
    if (root.dataset.state !== 'playing') return;
    setState('paused');
    music.context.suspend();
  },
  resume() {
    if (root.dataset.state !== 'paused') return;
    music.context.resume().then(() => {
      setState('playing');
      requestAnimationFrame(frame);
    });
  },
  togglePause() {
    if (root.dataset.state === 'paused') this.resume();
    else this.pause();
  },
  seek(ms) {
    this.dispatchEvent(new Event('seeked'));
    return Promise.resolve(ms);
  },
  setMuted(muted) {
    this.muted = Boolean(muted);
    root.dataset.muted = String(this.muted);
    this.dispatchEvent(new Event('mutechange'));
  },
  positionMs: () => Number(root.dataset.musicMs ?? 0),
  lengthMs: () => (music.whole ? Math.round(music.whole.duration * 1000) : null),
  end() {
    if (['playing', 'paused'].includes(root.dataset.state)) core._pw_web_escape();
    if (root.dataset.state === 'paused') this.resume();
  },
  linkToNow() {
    const url = new URL(location.href);
    url.search = `?t=${Math.floor(this.positionMs() / 1000)}`;
    return url.href;
  },
});
Object.defineProperty(player, 'state', { get: () => root.dataset.state });

async function main() {
  const params = new URLSearchParams(location.search);
  const still = params.has('at') ? parseStill(params) : null;
  stillMode = still !== null;
  fit();
  if (typeof WebAssembly !== 'object') {
    throw new PageError('This browser cannot run the show: it has no WebAssembly.');
  }
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (!stillMode && !AudioContextClass) {
    throw new PageError('This browser cannot play the show: it has no Web Audio.');
  }
  say('Loading…');
  // Made now, so that its state tells whether sound needs a gesture first.
  if (!stillMode) music.context = new AudioContextClass();

  const fetching = fetchData();
  // The browser decodes its own copy of the music as soon as it is in, while
  // the program loads and builds its tables.
  if (!stillMode) {
    decoding = fetching[0].then((bytes) => (bytes ? decodeMusic(bytes) : null));
  }
  const [files, loaded] = await Promise.all([Promise.all(fetching), loadCore()]);
  core = loaded;
  if (failed()) return;
  core.FS.mkdir('/data');
  kDataFiles.forEach((name, i) => {
    if (files[i]) core.FS.writeFile(`/data/${name}`, files[i]);
  });

  if (stillMode) {
    say(`Drawing the frame at ${still.at} ms…`);
    // Let the line be seen: the run to that moment holds the page.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    if (core.ccall('pw_web_still', 'number', ['number', 'string'], [still.at, still.step])) {
      quiet();
      setState('still');
    }
    return;
  }

  if (!core._pw_web_open() || failed()) return;
  if (music.context.state === 'running') {
    timings.gesture = performance.now();
    setState('loading');
    await play();
  } else {
    say('Click or press a key to play, with sound.\nF: full screen   Escape: end the show', 'Play');
    setState('ready');
    firstPicture();
  }
}

addEventListener('unhandledrejection', (event) => {
  event.preventDefault();
  fail(`The show stopped: ${event.reason?.message ?? event.reason}`);
});
addEventListener('error', (event) => {
  event.preventDefault();
  fail(`The show stopped: ${event.message}`);
});

function mean(values) {
  return values.length ? values.reduce((sum, value) => sum + value, 0) / values.length : null;
}

// What a test or a curious user can read: window.paintItWarm.summary().
window.paintItWarm = {
  player,
  timings,
  heardMs: () => music.heardMs(),
  summary: () => ({
    firstPictureMs: timings.firstPicture,
    gestureToMotionMs: timings.motion !== null && timings.gesture !== null ? timings.motion - timings.gesture : null,
    passMeanMs: mean(timings.passes),
    passMaxMs: timings.passes.length ? Math.max(...timings.passes) : null,
    canvasMeanMs: mean(timings.puts),
    frames: timings.frames,
    wholeMusicPlaying: music.sourceIsWhole,
  }),
};

attachControls(player);
main().catch((error) => {
  fail(error instanceof PageError ? error.message : `The show stopped: ${error?.message ?? error}`);
});
