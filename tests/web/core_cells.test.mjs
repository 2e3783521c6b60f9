// The WebAssembly core under node, on the recorder's virtual clock, against
// the recorder's own cells: every frame of the whole show, byte for byte.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { test } from 'node:test';
import { record, site, sourceDir } from './helpers.mjs';

const kFrameBytes = 8004;

async function loadCore(frames) {
  const createPaintItWarm = createRequire(import.meta.url)(join(site(), 'paintitwarm.js'));
  let failure = null;
  let core = null;
  core = await createPaintItWarm({
    wasmBinary: readFileSync(join(site(), 'paintitwarm.wasm')),
    print() {},
    printErr() {},
    pwHost: {
      frame(timeMs, cells) {
        const frame = Buffer.alloc(kFrameBytes);
        frame.writeUInt32LE(timeMs, 0);
        frame.set(core.HEAPU8.subarray(cells, cells + 8000), 4);
        frames.push(frame);
      },
      failure(text) {
        failure = text;
      },
      setTitle() {},
      present() {},
    },
  });
  core.FS.mkdir('/data');
  for (const name of ['music.ogg', 'font.bmp', '1.bmp']) {
    core.FS.writeFile(`/data/${name}`, readFileSync(join(sourceDir(), 'data', name)));
  }
  return { core, failure: () => failure };
}

for (const steps of ['10', '7,13,1,25']) {
  test(`the whole show in steps of ${steps} ms gives the recorder's cells`, async () => {
    const expected = await record(['--format', 'cells', '--step', steps, '--out', '-']);
    const frames = [];
    const { core, failure } = await loadCore(frames);
    assert.equal(core.ccall('pw_web_record', 'number', ['string'], [steps]), 1, failure());
    assert.equal(expected.length % kFrameBytes, 0);
    const count = expected.length / kFrameBytes;
    for (let i = 0; i < Math.min(count, frames.length); i++) {
      const want = expected.subarray(i * kFrameBytes, (i + 1) * kFrameBytes);
      if (!want.equals(frames[i])) {
        assert.fail(`frame ${i} (music time ${want.readUInt32LE(0)} ms; the core's ${frames[i].readUInt32LE(0)} ms) differs`);
      }
    }
    assert.equal(frames.length, count, 'frame count');
    assert.ok(count > 10000);
  });
}

test('a step list the recorder would refuse is refused, in words', async () => {
  const { core, failure } = await loadCore([]);
  assert.equal(core.ccall('pw_web_record', 'number', ['string'], ['10,0']), 0);
  assert.match(failure(), /step=10,0 is not a list of positive milliseconds/);
});
