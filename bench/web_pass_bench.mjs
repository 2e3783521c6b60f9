// The browser build's pass, timed under node: the whole show played by the
// page's own entry points (pw_web_open, then pw_web_frame once a frame at 60
// frames a second of music time), drawing every screen into its RGBA pixels;
// only the canvas is missing. Prints the processor time a frame takes (so
// that other work on the machine counts little): mean, median, percentiles
// and the largest, over the whole show and scene by scene (median and 95th
// percentile). PW_CANVAS=WIDTHxHEIGHT times it at that canvas size in device
// pixels (the picture enlarged to it, as in a large window).
//   node bench/web_pass_bench.mjs SITE_FOLDER [DATA_FOLDER]

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

const site = resolve(process.argv[2] ?? 'build-web/site');
const data = resolve(process.argv[3] ?? join(site, 'data'));
const createPaintItWarm = createRequire(import.meta.url)(join(site, 'paintitwarm.js'));

let heardMs = -1;
let ended = false;
let failure = null;
const core = await createPaintItWarm({
  wasmBinary: readFileSync(join(site, 'paintitwarm.wasm')),
  print() {},
  printErr() {},
  pwHost: {
    present() {},
    setTitle() {},
    failure(text) {
      failure = text;
    },
    audioAvailable: () => true,
    musicStart() {
      heardMs = 0;
    },
    musicHeardMs: () => heardMs,
    musicEnded: () => ended,
    musicWhole: () => true,
    musicStop() {},
    frame() {},
  },
});
core.FS.mkdir('/data');
for (const name of ['music.ogg', 'font.bmp', '1.bmp']) core.FS.writeFile(`/data/${name}`, readFileSync(join(data, name)));

const canvas = process.env.PW_CANVAS?.match(/^(\d+)x(\d+)$/);
if (process.env.PW_CANVAS && !(canvas && core._pw_web_canvas_size(Number(canvas[1]), Number(canvas[2])))) {
  throw new Error(`PW_CANVAS=${process.env.PW_CANVAS} is not a canvas size such as 1152x1080`);
}
const opened = performance.now();
if (!core._pw_web_open()) throw new Error(failure);
const openMs = performance.now() - opened;
const times = [];
// The scenes in the order the core makes them (pw_web_scene numbers them from 1).
const sceneNames = ['Scene1, the opening text', 'Scene2, the layered picture', 'Scene3', 'SceneX, the closing text'];
const byScene = sceneNames.map(() => []);
for (let frame = 0; ; frame++) {
  if (heardMs >= 0) heardMs = (frame * 1000) / 60;
  ended = heardMs >= 130500;
  const start = process.cpuUsage();
  const result = core._pw_web_frame();
  const used = process.cpuUsage(start);
  times.push((used.user + used.system) / 1000);
  if (result === 2) break;
  byScene[core._pw_web_scene() - 1]?.push(times.at(-1));
}
core._pw_web_close();
const quantile = (values, q) => values[Math.min(values.length - 1, Math.floor(q * values.length))].toFixed(3);
times.sort((a, b) => a - b);
const at = (q) => quantile(times, q);
const mean = (times.reduce((s, t) => s + t, 0) / times.length).toFixed(3);
console.log(`${process.env.PW_CANVAS ?? '640x600'}: open ${openMs.toFixed(1)} ms; ${times.length} frames: mean ${mean} ms, median ${at(0.5)}, p90 ${at(0.9)}, p99 ${at(0.99)}, max ${at(1)}`);
byScene.forEach((passes, i) => {
  if (!passes.length) return;
  passes.sort((a, b) => a - b);
  console.log(`${sceneNames[i]}: ${passes.length} frames, median ${quantile(passes, 0.5)} ms, p95 ${quantile(passes, 0.95)}`);
});
