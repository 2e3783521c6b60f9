// The page in headless Chromium: still frames equal to the recorder's
// pictures, the show played in step with its music, Escape, and every
// failure shown on the page. No test may leave an error in the console.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  chromiumWithSite,
  message,
  openPage,
  pixelsDiffering,
  record,
  serveSite,
  shortMusic,
  sourceDir,
  state,
  waitForState,
} from './helpers.mjs';

function canvasIsBlank(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return data.every((value, i) => (i % 4 === 3 ? value === 255 : value === 0));
  });
}

describe('with sound allowed from the start', () => {
  const held = chromiumWithSite({ autoplay: true });

  // Each still against the recorder's picture at the same moment and steps,
  // and against the picture one step later, which must differ.
  const stills = [
    { at: 2610, step: '10', control: 2620 },
    { at: 40000, step: '10', control: 40010 },
    { at: 95000, step: '7,13,1,25', control: 95100 },
    { at: 110810, step: '10', control: 110820 },
  ];
  for (const { at, step, control } of stills) {
    test(`the still frame at ${at} ms in steps of ${step} is the recorder's picture`, async () => {
      const [picture, neighbour] = await Promise.all(
        [at, control].map((ms) => record(['--format', 'png', '--step', step, '--at', String(ms), '--out', '-'])),
      );
      const { page, errors, close } = await openPage(held.browser, `${held.url}?at=${at}&step=${step}`);
      try {
        assert.equal(await waitForState(page, ['still', 'failed'], 60000), 'still', await message(page));
        assert.equal(await page.evaluate(() => document.documentElement.dataset.musicMs), String(at));
        assert.equal(await pixelsDiffering(page, picture), 0);
        assert.ok((await pixelsDiffering(page, neighbour)) > 0, 'the neighbouring moment looks the same');
        // Drawn at its own size, one canvas pixel to one screen pixel.
        const box = await page.$eval('#screen', (c) => [c.getBoundingClientRect().width, c.getBoundingClientRect().height]);
        assert.deepEqual(box, [640, 600]);
        assert.deepEqual(errors, []);
      } finally {
        await close();
      }
    });
  }

  test('the show plays in step with the audio clock, keeps pace, ends on Escape and plays again', async () => {
    const { page, errors, close } = await openPage(held.browser, held.url);
    try {
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      await page.waitForFunction(() => window.paintItWarm.timings.lastFrame !== null);
      // Samples of the last frame drawn, over three seconds of wall-clock time.
      const samples = await page.evaluate(async () => {
        const out = [];
        const start = performance.now();
        while (performance.now() - start < 3000) {
          await new Promise((resolve) => requestAnimationFrame(resolve));
          const frame = window.paintItWarm.timings.lastFrame;
          out.push({ ...frame, wall: performance.now(), frames: window.paintItWarm.timings.frames });
        }
        return out;
      });
      const first = samples[0];
      const last = samples.at(-1);
      // Each frame against the music heard as it was drawn. A machine busy
      // with other work can hold the page or the audio thread up for a moment:
      // nearly every frame within 20 ms, and none far off.
      const late = samples.filter((sample) => Math.abs(sample.heardMs - sample.musicMs) > 20);
      assert.ok(late.length <= samples.length / 20, `${late.length} of ${samples.length} frames off by more than 20 ms`);
      for (const sample of samples) {
        assert.ok(Math.abs(sample.heardMs - sample.musicMs) <= 40, `frame at ${sample.musicMs} ms drawn at ${sample.heardMs} ms heard`);
      }
      const wallMs = last.wall - first.wall;
      const musicMs = last.musicMs - first.musicMs;
      assert.ok(Math.abs(musicMs - wallMs) <= 100, `${musicMs} ms of music in ${wallMs} ms`);
      const fps = ((last.frames - first.frames) * 1000) / wallMs;
      assert.ok(fps >= 50, `${fps.toFixed(1)} frames a second`);
      const summary = await page.evaluate(() => window.paintItWarm.summary());
      const offsets = samples.map((sample) => sample.heardMs - sample.musicMs);
      const contextOffsets = samples.map((sample) => sample.contextMs - sample.musicMs);
      const range = (values) => `${Math.min(...values).toFixed(1)} to ${Math.max(...values).toFixed(1)} ms`;
      console.log(
        `# ${fps.toFixed(1)} frames a second; heard less frame time ${range(offsets)}, by currentTime ` +
          `${range(contextOffsets)}; ${JSON.stringify(summary)}`,
      );
      // The show started on the opening seconds; the whole music has taken over.
      assert.ok(summary.wholeMusicPlaying, 'the whole music is playing');

      await page.keyboard.press('Escape');
      assert.equal(await waitForState(page, ['ended']), 'ended');
      assert.match(await message(page), /ended.*play it again/);
      assert.ok(await canvasIsBlank(page), 'the canvas is blank once the show has ended');

      await page.keyboard.press('Space');
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 100);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('the show ends by itself with the music, on its exact length', async () => {
    const short = shortMusic(readFileSync(join(sourceDir(), 'data', 'music.ogg')), 3);
    const shortSite = await serveSite({ 'data/music.ogg': short.bytes });
    const { page, errors, close } = await openPage(held.browser, shortSite.url);
    try {
      assert.equal(await waitForState(page, ['ended', 'failed'], 20000), 'ended', await message(page));
      assert.equal(await page.evaluate(() => document.documentElement.dataset.musicMs), String(short.lengthMs));
      assert.match(await message(page), /ended.*play it again/);
      assert.deepEqual(errors, []);
    } finally {
      await close();
      await shortSite.close();
    }
  });

  const music = 'data/music.ogg';
  const failures = [
    { name: 'a missing music file', replace: { [music]: null }, says: /^An error occured when loading data\/music\.ogg$/, notFound: 1 },
    { name: 'a missing font', replace: { 'data/font.bmp': null }, says: /^an error occured when loading data\/font\.bmp$/, notFound: 1 },
    { name: 'music that is no Ogg Vorbis', replace: { [music]: Buffer.from('OggS but not really') }, says: /^unable to open data\/music\.ogg$/ },
    { name: 'a missing program', replace: { 'paintitwarm.wasm': null }, says: /paintitwarm\.wasm\) could not be loaded/, notFound: 1 },
    { name: 'a time that is no number', query: '?at=soon', says: /^at=soon is not a music time/ },
    { name: 'a time past the end', query: '?at=999999', says: /^at=999999 is past the end of the music \(130500 ms\)$/ },
    { name: 'a step of 0', query: '?at=100&step=0', says: /^step=0 is not a list of positive milliseconds/ },
    {
      name: 'a browser without WebAssembly',
      before: () => delete window.WebAssembly,
      says: /no WebAssembly/,
    },
    {
      name: 'a browser without Web Audio',
      before: () => {
        delete window.AudioContext;
        delete window.webkitAudioContext;
      },
      says: /no Web Audio/,
    },
  ];
  for (const { name, replace, query, before: setUp, says, notFound = 0 } of failures) {
    test(`${name} is told on the page`, async () => {
      const failing = replace ? await serveSite(replace) : null;
      const { page, errors, close } = await openPage(held.browser, (failing?.url ?? held.url) + (query ?? ''), { before: setUp });
      try {
        assert.equal(await waitForState(page, ['failed', 'playing', 'still']), 'failed');
        assert.match(await message(page), says);
        assert.ok(await page.$eval('#message', (box) => box.getBoundingClientRect().height > 0), 'the message is shown');
        // The browser itself reports a missing file in the console; nothing else may appear.
        const unexpected = errors.filter((e) => !/status of 404/.test(e));
        assert.deepEqual(unexpected, []);
        assert.equal(errors.length, notFound, errors.join('\n'));
      } finally {
        await close();
        await failing?.close();
      }
    });
  }
});

describe('where sound waits for a gesture', () => {
  const held = chromiumWithSite({ autoplay: false });

  test('the page shows Play and starts on a click', async () => {
    const { page, errors, close } = await openPage(held.browser, held.url);
    try {
      assert.equal(await waitForState(page, ['ready', 'failed']), 'ready', await message(page));
      assert.match(await message(page), /^Play/);
      await page.mouse.click(300, 300);
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 500);
      assert.equal(await state(page), 'playing');
      console.log(`# ${JSON.stringify(await page.evaluate(() => window.paintItWarm.summary()))}`);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});
