// The page around the program: loads paintitwarm.wasm and the data files,
// plays the show on the canvas in step with its music, or draws the still
// frame of ?at=MS&step=LIST. Its state is on <html data-state>: loading,
// ready (waiting for a click or key to allow sound), playing, paused, ended,
// failed or still; data-music-ms is the music time of the frame last drawn,
// data-muted whether the sound is off.
//
// The show is driven through `player` (also window.paintItWarm.player),
// which the viewer's controls (controls.js) are given: start, pause, seek,
// mute, end.

import { attachControls } from './controls.js';

const kPictureWidth = 640;
const kPictureHeight = 600;
// pw_web_frame's and pw_web_seek_run's answers (src/platform/web/main.cpp).
const kFrameEnded = 2;
const kSeekGoing = 0;
const kSeekEnded = 2;
// A seek runs the core ahead in slices of this much wall time, one to a
// task, so that the page keeps answering while it works.
const kSeekSliceMs = 12;
// The music's first seconds, decoded alone, on which the show can start
// while the rest is still coming; then longer and longer openings, decoded
// from the start each time, so that each takes over from the last at the
// same sample, until the whole is in.
const kOpeningSeconds = 5;
const kOpeningGrowthSeconds = 30;
// A place in the music is only played once this much after it is decoded.
const kCoverMs = 1000;
// The poster under the prompt: the layered picture, drawn by the core on
// coarse steps, which take a fraction of a second.
const kPosterMs = 40000;
const kPosterSteps = '200';
const kDataFiles = ['data/font.bmp', 'data/1.bmp'];
const kMusicFile = 'data/music.ogg';
// The files the site also holds packed with gzip, which the page fetches
// instead and inflates.
const kPacked = new Set(['paintitwarm.js', 'paintitwarm.wasm', ...kDataFiles]);

const root = document.documentElement;
const canvas = document.getElementById('screen');
const messageBox = document.getElementById('message');
const screen2d = canvas.getContext('2d', { alpha: false });

// A failure to tell the user in the program's words, rather than a fault.
class PageError extends Error {}

let core = null;
// The same program as soon as it is loaded, before the data files are in
// place: its page walk finds the music's openings as the music comes.
let program = null;
let stillMode = false;
let picture = null;

// Where every file the page loads comes from: the site folder, or the copy
// a page that holds everything in itself has put beside it.
export function resourceUrl(name) {
  return globalThis.pwInlineResources?.[name] ?? name;
}

// Timings for the tests and the curious: milliseconds since the page's load.
const timings = {
  firstPicture: null,
  gesture: null,
  motion: null,
  frames: 0,
  passes: [],
  puts: [],
  lastFrame: null,
  seeks: [],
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

// One line at the top of the page for a few seconds: what was wrong with
// the address, and what the page did instead.
function notice(line) {
  const box = document.getElementById('notice');
  if (!box) return;
  box.textContent = line;
  box.hidden = false;
  setTimeout(() => (box.hidden = true), 8000);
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
  const open = show.open;
  show.open = false;
  show.seekId += 1;
  setState('failed');
  loading.hide();
  if (open) {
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

// ---- Loading: every file through fetchResource, counted in bytes. ----

const loading = {
  loaded: 0,
  total: 0,
  // Every response so far said how long it is.
  sized: true,
  // Files asked for whose answer has not come.
  awaiting: 0,
  pending: false,

  add(bytes) {
    this.loaded += bytes;
    if (this.pending) return;
    this.pending = true;
    // At most once a frame: the bar, and the event for the controls.
    requestAnimationFrame(() => {
      this.pending = false;
      const total = this.sized && this.awaiting === 0 ? this.total : null;
      player.dispatchEvent(new CustomEvent('progress', { detail: { loaded: this.loaded, total } }));
      this.draw(total);
    });
  },

  draw(total) {
    const box = document.getElementById('loading');
    if (!box || root.dataset.state !== 'loading' || timings.gesture !== null) return;
    const kb = (bytes) => Math.ceil(bytes / 1024).toLocaleString('en');
    box.hidden = false;
    box.querySelector('.bar').style.width = total ? `${Math.min(100, (100 * this.loaded) / total)}%` : '0';
    box.querySelector('.bytes').textContent = total ? `${kb(this.loaded)} of ${kb(total)} KB` : `${kb(this.loaded)} KB`;
  },

  hide() {
    const box = document.getElementById('loading');
    if (box) box.hidden = true;
  },
};

// A stream of the file's bytes as they arrive, or null where the file cannot
// be had. Packed copies are inflated on the way; the bytes counted are the
// ones that came over the line.
async function fetchResource(name) {
  const packed = globalThis.pwInlineResources?.[name] === undefined && kPacked.has(name) && typeof DecompressionStream === 'function';
  // Until every file asked for has told its length, the bar has no whole to
  // fill: a file answering late would otherwise send a full bar back down.
  loading.awaiting += 1;
  const response = await fetch(resourceUrl(packed ? `${name}.gz` : name)).catch(() => null);
  loading.awaiting -= 1;
  if (!response?.ok || !response.body) return null;
  const size = Number(response.headers.get('Content-Length'));
  if (size > 0) loading.total += size;
  else loading.sized = false;
  const counted = response.body.pipeThrough(
    new TransformStream({
      transform(chunk, controller) {
        loading.add(chunk.byteLength);
        controller.enqueue(chunk);
      },
    }),
  );
  return packed ? inflated(counted) : counted;
}

// A packed copy's bytes inflated; as they are where the server already
// inflated them (one that sends .gz files with Content-Encoding: gzip).
async function inflated(stream) {
  const reader = stream.getReader();
  let first;
  try {
    first = await reader.read();
  } catch {
    return null;
  }
  const whole = new ReadableStream({
    start(controller) {
      if (first.done) controller.close();
      else controller.enqueue(first.value);
    },
    async pull(controller) {
      const { done, value } = await reader.read();
      if (done) controller.close();
      else controller.enqueue(value);
    },
    cancel: (reason) => reader.cancel(reason),
  });
  const gzip = !first.done && first.value[0] === 0x1f && first.value[1] === 0x8b;
  return gzip ? whole.pipeThrough(new DecompressionStream('gzip')) : whole;
}

// All of a stream's bytes; null where it breaks off or does not inflate.
async function readAll(stream) {
  if (!stream) return null;
  try {
    return new Uint8Array(await new Response(stream).arrayBuffer());
  } catch {
    return null;
  }
}

function loadScript(src, failure) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = () => resolve();
    script.onerror = () => reject(failure);
    document.head.append(script);
  });
}

// The program's code, compiled as it comes in (read whole where the browser
// will not compile a stream).
async function instantiate(fetching, imports) {
  const failure = new PageError('The program (paintitwarm.wasm) could not be loaded.');
  const stream = await fetching;
  if (!stream) throw failure;
  const [streamed, whole] = stream.tee();
  try {
    return await WebAssembly.instantiateStreaming(
      new Response(streamed, { headers: { 'Content-Type': 'application/wasm' } }),
      imports,
    );
  } catch {
    const bytes = await readAll(whole);
    if (!bytes) throw failure;
    return WebAssembly.instantiate(bytes, imports).catch(() => {
      throw failure;
    });
  }
}

async function loadCore() {
  // A page holding everything in itself may have the program's script, and
  // its code within it, in place already.
  const scriptInPlace = typeof window.createPaintItWarm === 'function';
  const codeInScript = scriptInPlace && globalThis.pwInlineResources?.['paintitwarm.wasm'] === undefined;
  const fetching = codeInScript ? null : fetchResource('paintitwarm.wasm');
  if (!scriptInPlace) {
    const failure = new PageError('The program (paintitwarm.js) could not be loaded.');
    let src = globalThis.pwInlineResources?.['paintitwarm.js'];
    if (src === undefined) {
      const bytes = await readAll(await fetchResource('paintitwarm.js'));
      if (!bytes) throw failure;
      src = URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' }));
    }
    await loadScript(src, failure);
  }
  let instantiating = null;
  const options = { pwHost: host, print() {}, printErr() {} };
  if (fetching) {
    options.instantiateWasm = (imports, receive) => {
      instantiating = instantiate(fetching, imports).then(({ instance, module }) => receive(instance, module));
      return {};
    };
  }
  const creating = window.createPaintItWarm(options);
  await instantiating;
  return creating;
}

// ---- The music file, read as it arrives. ----

// The Ogg pages from the start of `bytes` that hold more than `seconds` of
// the music, as a stream of their own: the last page is marked as the end,
// which the program's decoder wants before it opens a stream. The program's
// own page walk finds them; null until there are such pages, undefined until
// the program is loaded.
function oggPrefix(bytes, seconds) {
  if (!program) return undefined;
  const at = program._malloc(Math.max(bytes.length, 1));
  if (!at) throw new Error('out of memory for the music');
  try {
    program.HEAPU8.set(bytes, at);
    const end = program._pw_web_music_opening(at, bytes.length, seconds);
    return end > 0 ? program.HEAPU8.slice(at, at + end) : null;
  } finally {
    program._free(at);
  }
}

function deferred() {
  let resolve;
  const promise = new Promise((r) => (resolve = r));
  return { promise, resolve };
}

// The music's bytes as they come: `opening` resolves to the first seconds
// (or the whole, where it is short or has come at once) and whether that is
// the whole, `whole` to all of it; both to null where there is no file.
const tune = {
  bytes: new Uint8Array(1 << 20),
  length: 0,
  done: false,
  opening: deferred(),
  whole: deferred(),

  view() {
    return this.bytes.subarray(0, this.length);
  },

  append(chunk) {
    if (this.length + chunk.length > this.bytes.length) {
      const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.length + chunk.length));
      grown.set(this.view());
      this.bytes = grown;
    }
    this.bytes.set(chunk, this.length);
    this.length += chunk.length;
  },

  openingGiven: false,

  // Gives the opening once it has come and the program is there to find it.
  offerOpening() {
    if (this.openingGiven) return;
    const opening = oggPrefix(this.view(), kOpeningSeconds);
    if (opening) {
      this.openingGiven = true;
      this.opening.resolve({ bytes: opening, whole: false });
    }
  },

  // `programLoading`: the program's loading, whose failure is main's to report.
  async read(programLoading) {
    const stream = await fetchResource(kMusicFile);
    if (!stream) {
      this.opening.resolve(null);
      this.whole.resolve(null);
      return;
    }
    const reader = stream.getReader();
    for (;;) {
      let part;
      try {
        part = await reader.read();
      } catch {
        // Broken off: what came is all there is, and the program says so.
        break;
      }
      if (part.done) break;
      this.append(part.value);
      this.offerOpening();
      sound.decodeMore();
    }
    this.done = true;
    const whole = this.view().slice();
    this.whole.resolve(whole);
    sound.decodeMore();
    if (!this.openingGiven) {
      await programLoading.catch(() => {});
      this.offerOpening();
      if (!this.openingGiven) {
        this.openingGiven = true;
        this.opening.resolve({ bytes: whole, whole: true });
      }
    }
  },
};

// The browser's own decoding of the music, for Web Audio: the opening
// seconds first, then longer openings as more has come, then the whole.
const sound = {
  busy: false,
  decodedMs: 0,
  partFailed: false,
  whole: false,

  decodeMore() {
    if (this.busy || this.whole || failed() || !music.context) return;
    let part = null;
    const bytes = tune.view();
    if (this.decodedMs === 0 || !tune.done) {
      const seconds = this.decodedMs === 0 ? kOpeningSeconds : this.decodedMs / 1000 + kOpeningGrowthSeconds;
      const prefix = this.partFailed ? null : oggPrefix(bytes, seconds);
      // The program finds the pages: once it is loaded.
      if (prefix === undefined) return;
      if (prefix) part = { bytes: prefix, whole: false };
    }
    if (!part && tune.done) part = { bytes: bytes.slice(), whole: true };
    if (!part) return;
    this.busy = true;
    music.context.decodeAudioData(part.bytes.buffer).then(
      (buffer) => {
        this.busy = false;
        this.whole = part.whole;
        this.decodedMs = buffer.duration * 1000;
        music.take(buffer, part.whole);
        this.decodeMore();
      },
      () => {
        this.busy = false;
        if (part.whole) {
          fail('unable to open data/music.ogg');
        } else {
          this.partFailed = true;
          this.decodeMore();
        }
      },
    );
  },
};

// ---- The music through Web Audio. ----

// Played from AudioBufferSourceNodes whose start times on the audio
// context's clock are known exactly, through a gain node for muting.
// `startTime` is the context time at which music time 0 was (or would have
// been) heard; a longer decoding takes over from a shorter one a little
// ahead, at the same place in the music.
const music = {
  context: null,
  gain: null,
  buffer: null,
  whole: false,
  source: null,
  startTime: 0,
  running: false,
  ended: false,
  muted: false,
  waiters: [],

  setUp(AudioContextClass) {
    this.context = new AudioContextClass();
    this.gain = this.context.createGain();
    this.gain.connect(this.context.destination);
  },

  setMuted(muted) {
    this.muted = muted;
    if (this.gain) this.gain.gain.value = muted ? 0 : 1;
  },

  // Whether music time `ms` can be played now.
  covers(ms) {
    return this.whole || (this.buffer !== null && this.buffer.duration * 1000 >= ms + kCoverMs);
  },

  whenCovers(ms) {
    if (this.covers(ms)) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push({ ms, resolve }));
  },

  take(buffer, whole) {
    this.buffer = buffer;
    this.whole = whole;
    this.waiters = this.waiters.filter((waiter) => (this.covers(waiter.ms) ? (waiter.resolve(), false) : true));
    if (!this.running) return;
    const when = this.context.currentTime + 0.05;
    const offset = when - this.startTime;
    if (offset >= buffer.duration) return;
    const earlier = this.source;
    this.play(when, offset);
    if (earlier) {
      earlier.onended = null;
      earlier.stop(when);
    }
  },

  play(when, offset) {
    const source = this.context.createBufferSource();
    source.buffer = this.buffer;
    source.connect(this.gain);
    const whole = this.whole;
    source.onended = () => {
      // Only the whole music's end is the end of the show; an opening that
      // runs out before the next has come leaves a silence.
      if (this.source === source && whole) this.ended = true;
    };
    source.start(when, offset);
    this.source = source;
  },

  // The show's start: the music from its first sample, which the core waits
  // for (heard negative until it comes through).
  start() {
    this.stop();
    const when = this.context.currentTime;
    this.startTime = when;
    this.running = true;
    this.ended = false;
    this.play(when, 0);
  },

  // Plays from music time `ms`, heard now: the sound the output still holds
  // back is skipped, so that the picture standing at `ms` goes on in step at
  // once instead of waiting for the sound to come through.
  playFrom(ms) {
    this.stop();
    const when = this.context.currentTime;
    this.startTime = this.heardContextTime() - ms / 1000;
    this.running = true;
    this.ended = false;
    const offset = Math.max(0, when - this.startTime);
    if (offset < this.buffer.duration) this.play(when, offset);
    else if (this.whole) this.ended = true;
  },

  // The context time of the sound leaving the speakers now.
  heardContextTime() {
    const stamp = this.context.getOutputTimestamp?.();
    if (stamp && stamp.performanceTime > 0) {
      return stamp.contextTime + Math.max(0, performance.now() - stamp.performanceTime) / 1000;
    }
    return this.context.currentTime - (this.context.outputLatency ?? this.context.baseLatency ?? 0);
  },

  // What has left the speakers: the context's time since the start, less
  // the output latency. The output's own time stamp tells both at once, and
  // is carried on by the page's clock between the audio's blocks, which
  // currentTime moves in jumps of several milliseconds.
  heardMs() {
    if (!this.running) return -1;
    const stamp = this.context.getOutputTimestamp?.();
    if (stamp && stamp.performanceTime > 0) return (this.heardContextTime() - this.startTime) * 1000;
    return this.contextMs();
  },

  // The same from currentTime alone, for comparison.
  contextMs() {
    if (!this.running) return -1;
    const context = this.context;
    return (context.currentTime - this.startTime - (context.outputLatency ?? context.baseLatency ?? 0)) * 1000;
  },

  stop() {
    this.running = false;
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

// Where the show is, besides the page's state.
const show = {
  // The core has a show open (pw_web_open) and not yet closed.
  open: false,
  // Set while the core runs ahead to a new place; the frame loop waits.
  seeking: false,
  seekTarget: 0,
  // Each seek's number: a newer seek, the end or a failure stops an older.
  seekId: 0,
  // Where start() plays from (?t=), and where a paused show stands.
  startAt: 0,
  pausedMs: 0,
  looping: false,
  posterShowing: false,
  lengthMs: null,
};

const host = {
  present(pointer, canvasWidth, canvasHeight, timeMs, boxes, count) {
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
    const box = new Int32Array(heap.buffer, boxes, count * 4);
    for (let i = 0; i < count * 4; i += 4) screen2d.putImageData(picture, 0, 0, box[i], box[i + 1], box[i + 2], box[i + 3]);
    firstPicture();
    // The poster is no moment of the show being played.
    if (show.posterShowing) return;
    timings.puts.push(performance.now() - putStart);
    if (timings.puts.length > 600) timings.puts.shift();
    root.dataset.musicMs = String(timeMs);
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
  musicWhole() {
    return show.musicWholeInCore === true;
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

function parseStill(params) {
  const at = params.get('at');
  if (!/^[0-9]{1,10}$/.test(at) || Number(at) > 2 ** 31 - 1) {
    throw new PageError(`at=${at} is not a music time in milliseconds (such as 40000)`);
  }
  return { at: Number(at), step: params.get('step') ?? '10' };
}

// ?t=SECONDS: the music time to start from, or null (and a notice) for a
// time that is none; whether it is past the end is known only later.
function parseStart(params) {
  const t = params.get('t');
  if (t === null) return 0;
  if (/^[0-9]{1,7}(\.[0-9]*)?$/.test(t)) return Math.round(Number(t) * 1000);
  notice(`t=${t} is not a time in the show, in seconds (such as 83.5): playing from the start.`);
  return 0;
}

// ---- The show. ----

// One frame of the show on every animation frame, timed.
function frame() {
  if (root.dataset.state !== 'playing' || show.seeking || !show.open) {
    show.looping = false;
    return;
  }
  const started = performance.now();
  const result = core._pw_web_frame();
  timings.passes.push(performance.now() - started);
  if (timings.passes.length > 600) timings.passes.shift();
  if (result === kFrameEnded) {
    show.looping = false;
    finish();
    return;
  }
  requestAnimationFrame(frame);
}

function loop() {
  if (show.looping) return;
  show.looping = true;
  requestAnimationFrame(frame);
}

function openCore() {
  show.open = Boolean(core._pw_web_open()) && !failed();
  return show.open;
}

// The whole music is in: the program checks it and learns its length.
// A screen with neither mouse nor keys: its prompts speak of taps.
function touchOnly() {
  return matchMedia('(hover: none) and (pointer: coarse)').matches;
}

function musicComplete(bytes) {
  if (failed() || !core || show.musicWholeInCore || !bytes) return;
  core.FS.writeFile('/data/music.ogg', bytes);
  show.musicWholeInCore = true;
  if (!core._pw_web_music_whole()) return;
  const length = core._pw_web_music_length();
  show.lengthMs = length >= 0 ? length : null;
  player.dispatchEvent(new Event('lengthchange'));
}

// The show has ended (Escape, or the music heard out).
function finish() {
  show.seekId += 1;
  show.seeking = false;
  if (show.open) core._pw_web_close();
  show.open = false;
  music.stop();
  blank();
  setState('ended');
  say(`The show has ended. ${touchOnly() ? 'Tap' : 'Click or press a key'} to play it again.`);
}

function nextTask() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Runs the core to music time `targetMs`, in slices between which the page
// goes on, then plays from there, or stands there where the show is paused
// (the state, read at the landing, is what the viewer last asked for). Going
// back starts the show again from its beginning: the scenes' state only
// moves forward. False where a newer seek, the end or a failure took over.
async function runTo(targetMs) {
  const id = ++show.seekId;
  const started = performance.now();
  show.seeking = true;
  show.seekTarget = targetMs;
  music.stop();
  if (!show.open || targetMs < core._pw_web_position()) {
    if (show.open) core._pw_web_close();
    blank();
    if (!openCore()) return false;
  }
  core._pw_web_seek_begin(targetMs);
  let result;
  do {
    await nextTask();
    if (id !== show.seekId) return false;
    result = core._pw_web_seek_run(kSeekSliceMs);
  } while (result === kSeekGoing);
  if (result === kSeekEnded) {
    finish();
    return false;
  }
  const landed = core._pw_web_position();
  await music.whenCovers(landed);
  if (id !== show.seekId || failed()) return false;
  show.seeking = false;
  timings.seeks.push({ targetMs, landedMs: landed, wallMs: performance.now() - started });
  if (timings.seeks.length > 100) timings.seeks.shift();
  if (root.dataset.state === 'paused') {
    show.pausedMs = landed;
  } else {
    setState('playing');
    music.playFrom(landed);
    // The screen where the seek landed is seen with the sound that starts now.
    if (timings.lastFrame) Object.assign(timings.lastFrame, { heardMs: music.heardMs(), contextMs: music.contextMs() });
    loop();
  }
  player.dispatchEvent(new Event('seeked'));
  return true;
}

// Starts the show from show.startAt once its first sound can play.
async function begin() {
  await music.whenCovers(0);
  if (failed()) return;
  let fromMs = show.startAt;
  if (fromMs > 0) {
    await music.whenCovers(fromMs);
    if (failed()) return;
    if (show.lengthMs !== null && fromMs > show.lengthMs) {
      notice(`t=${fromMs / 1000} is past the end of the show (${show.lengthMs / 1000} seconds): playing from the start.`);
      fromMs = 0;
    }
  }
  if (!show.open && !openCore()) return;
  quiet();
  loading.hide();
  if (fromMs > 0) {
    setState('playing');
    await runTo(fromMs);
    return;
  }
  setState('playing');
  loop();
}

function clampMs(ms) {
  const value = Math.max(0, Math.round(Number(ms) || 0));
  return show.lengthMs === null ? value : Math.min(value, show.lengthMs);
}

class Player extends EventTarget {
  get state() {
    return root.dataset.state;
  }

  // The click or key that allows sound: call it inside the event's handler.
  start() {
    const state = this.state;
    if (state !== 'ready' && state !== 'ended') return;
    timings.gesture = performance.now();
    timings.motion = null;
    // Resumed within the gesture itself, which is what allows the sound.
    const resuming = music.context.resume();
    if (state === 'ended') show.startAt = 0;
    show.posterShowing = false;
    setState('loading');
    // A seek while the sound comes moves the start.
    resuming.then(
      () => begin(),
      () => fail('This browser did not allow the sound to start.'),
    );
  }

  pause() {
    if (this.state !== 'playing') return;
    // Where the picture stands: the sound plays on from there.
    show.pausedMs = show.seeking ? show.seekTarget : core._pw_web_position();
    music.stop();
    setState('paused');
  }

  resume() {
    if (this.state !== 'paused') return;
    setState('playing');
    if (show.seeking) return;
    music.playFrom(show.pausedMs);
    loop();
  }

  togglePause() {
    if (this.state === 'paused') this.resume();
    else this.pause();
  }

  // Resolves once the show plays, or stands paused, at music time `ms`.
  async seek(ms) {
    let target = clampMs(ms);
    const state = this.state;
    if (state === 'ready' || state === 'loading') {
      show.startAt = target;
      this.dispatchEvent(new Event('seeked'));
      return;
    }
    if (state !== 'playing' && state !== 'paused' && state !== 'ended') return;
    if (state === 'ended') {
      quiet();
      setState('playing');
    }
    show.seekTarget = target;
    if (!music.covers(target)) {
      show.seeking = true;
      music.stop();
      await music.whenCovers(target);
      target = clampMs(target);
    }
    await runTo(target);
  }

  get muted() {
    return music.muted;
  }

  setMuted(muted) {
    if (music.muted === Boolean(muted)) return;
    music.setMuted(Boolean(muted));
    root.dataset.muted = String(music.muted);
    this.dispatchEvent(new Event('mutechange'));
  }

  // The music time now: heard, or where the show stands.
  positionMs() {
    const state = this.state;
    if (show.seeking) return show.seekTarget;
    if (state === 'paused') return show.pausedMs;
    if (state === 'playing' && music.running) return clampMs(Math.max(0, music.heardMs()));
    if (state === 'ended') return show.lengthMs ?? 0;
    if (state === 'playing') return clampMs(core?._pw_web_position() ?? 0);
    return show.startAt;
  }

  lengthMs() {
    return show.lengthMs;
  }

  // What Escape does: the show ends.
  end() {
    const state = this.state;
    if (state === 'playing' && !show.seeking) core._pw_web_escape();
    else if (state === 'playing' || state === 'paused') finish();
  }

  // This page's address, starting at the moment playing now.
  linkToNow() {
    const url = new URL(location.href);
    url.searchParams.delete('at');
    url.searchParams.delete('step');
    const tenths = Math.floor(this.positionMs() / 100);
    url.searchParams.set('t', tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1));
    return url.href;
  }
}

const player = new Player();

addEventListener('resize', fit);


async function main() {
  const params = new URLSearchParams(location.search);
  const still = params.has('at') ? parseStill(params) : null;
  stillMode = still !== null;
  root.dataset.muted = 'false';
  fit();
  if (typeof WebAssembly !== 'object') {
    throw new PageError('This browser cannot run the show: it has no WebAssembly.');
  }
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (!stillMode && !AudioContextClass) {
    throw new PageError('This browser cannot play the show: it has no Web Audio.');
  }
  if (!stillMode) show.startAt = parseStart(params);
  say('Loading…');
  // Made now, so that its state tells whether sound needs a gesture first.
  if (!stillMode) music.setUp(AudioContextClass);

  // The program and the pictures first in line; the music read as it comes.
  const data = kDataFiles.map(async (name) => readAll(await fetchResource(name)));
  const programLoading = loadCore().then((loaded) => {
    program = loaded;
    tune.offerOpening();
    sound.decodeMore();
    return loaded;
  });
  tune.read(programLoading);
  const [files, loaded, opening] = await Promise.all([
    Promise.all(data),
    programLoading,
    stillMode ? tune.whole.promise.then((bytes) => bytes && { bytes, whole: true }) : tune.opening.promise,
  ]);
  core = loaded;
  if (failed()) return;
  core.FS.mkdir('/data');
  kDataFiles.forEach((name, i) => {
    if (files[i]) core.FS.writeFile(`/${name}`, files[i]);
  });
  if (opening) {
    core.FS.writeFile('/data/music.ogg', opening.bytes);
    show.musicWholeInCore = opening.whole;
  }

  if (stillMode) {
    say(`Drawing the frame at ${still.at} ms…`);
    loading.hide();
    // Let the line be seen: the run to that moment holds the page.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    if (core.ccall('pw_web_still', 'number', ['number', 'string'], [still.at, still.step])) {
      quiet();
      setState('still');
    }
    return;
  }

  if (!openCore()) return;
  show.lengthMs = opening.whole ? core._pw_web_music_length() : null;
  if (show.lengthMs !== null) player.dispatchEvent(new Event('lengthchange'));
  else tune.whole.promise.then(musicComplete);
  if (music.context.state === 'running') {
    timings.gesture = performance.now();
    await begin();
  } else {
    loading.hide();
    say(
      touchOnly() ? 'Tap to play, with sound.' : 'Click or press a key to play, with sound.\nF: full screen   Escape: end the show',
      'Play',
    );
    setState('ready');
    firstPicture();
    // The poster under the prompt, once the prompt has been seen.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    if (root.dataset.state !== 'ready') return;
    show.posterShowing = true;
    core.ccall('pw_web_poster', 'number', ['number', 'string'], [kPosterMs, kPosterSteps]);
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
  timings,
  player,
  heardMs: () => music.heardMs(),
  summary: () => ({
    firstPictureMs: timings.firstPicture,
    gestureToMotionMs: timings.motion !== null && timings.gesture !== null ? timings.motion - timings.gesture : null,
    motionMs: timings.motion,
    passMeanMs: mean(timings.passes),
    passMaxMs: timings.passes.length ? Math.max(...timings.passes) : null,
    canvasMeanMs: mean(timings.puts),
    frames: timings.frames,
    wholeMusicPlaying: music.whole && music.source !== null,
  }),
};

attachControls(player);

main().catch((error) => {
  fail(error instanceof PageError ? error.message : `The show stopped: ${error?.message ?? error}`);
});
