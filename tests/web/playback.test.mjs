// The page as a player in headless Chromium: seeks that land where they were
// sent, on a picture the core draws there, in step with the music and without
// holding the page; pause, mute, ?t= starts, the poster under the prompt,
// loading on a slow line and the pace on a slow processor.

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
  sourceDir,
  waitForState,
} from './helpers.mjs';

// Set before the page's own script: what the player tells, kept for the test
// to read without acting on the page (puppeteer's calls count as a click).
// With #stop-at-landing in the address, the show is paused where a seek
// lands, to look at the picture there.
function watchPlayer() {
  window.pwWatch = { progress: [], loadingShown: false, states: [] };
  let value;
  Object.defineProperty(window, 'paintItWarm', {
    configurable: true,
    get: () => value,
    set(hooks) {
      value = hooks;
      const player = hooks.player;
      player.addEventListener('progress', (event) => {
        window.pwWatch.progress.push(event.detail);
        const box = document.getElementById('loading');
        if (box && !box.hidden && /KB/.test(box.textContent)) window.pwWatch.loadingShown = true;
      });
      player.addEventListener('statechange', () => window.pwWatch.states.push(player.state));
      player.addEventListener('seeked', () => {
        if (location.hash === '#stop-at-landing') player.pause();
      });
    },
  });
}

// The frames drawn over `ms` of wall time: their music time against the music
// heard as they were drawn, and the longest wait between animation frames.
function sampleFrames(page, ms) {
  return page.evaluate(async (ms) => {
    const out = [];
    const start = performance.now();
    let last = start;
    let gap = 0;
    while (performance.now() - start < ms) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const now = performance.now();
      gap = Math.max(gap, now - last);
      last = now;
      out.push({ ...window.paintItWarm.timings.lastFrame, frames: window.paintItWarm.timings.frames, wall: now });
    }
    return { samples: out, gap };
  }, ms);
}

// Nearly every frame within 20 ms of the music heard (`lateShare`: the share
// that may be further), none further off than `farMs` (a busy machine can
// hold the page or the audio thread up for a moment); returns the pictures a
// second.
function assertInStep(samples, what, { farMs = 40, lateShare = 1 / 20 } = {}) {
  const late = samples.filter((s) => Math.abs(s.heardMs - s.musicMs) > 20);
  const offsets = samples.map((s) => Math.round(s.heardMs - s.musicMs)).join(' ');
  assert.ok(late.length <= samples.length * lateShare, `${what}: ${late.length} of ${samples.length} frames off by more than 20 ms: ${offsets}`);
  for (const s of samples) {
    assert.ok(Math.abs(s.heardMs - s.musicMs) <= farMs, `${what}: frame at ${s.musicMs} ms drawn at ${s.heardMs} ms heard`);
  }
  const first = samples[0];
  const last = samples.at(-1);
  return ((last.frames - first.frames) * 1000) / (last.wall - first.wall);
}

const musicMs = (page) => page.evaluate(() => Number(document.documentElement.dataset.musicMs));

// The steps a seek from the start to `targetMs` takes (src/platform/web/main.cpp):
// equal steps of a 500th of the way, in whole tens, the last one shorter.
function seekSteps(targetMs) {
  const step = Math.ceil(Math.max(10, Math.ceil(targetMs / 500)) / 10) * 10;
  const steps = Array(Math.floor(targetMs / step)).fill(step);
  if (targetMs % step) steps.push(targetMs % step);
  return steps.join(',');
}

// One canvas pixel to one picture pixel.
const pictureSized = { width: 640, height: 600 };

describe('with sound allowed from the start', () => {
  const held = chromiumWithSite({ autoplay: true });


  test("?t= starts on the picture the core draws there on the seek's steps, then plays in step", async () => {
    const picture = await record(['--format', 'png', '--step', seekSteps(83500), '--at', '83500', '--out', '-']);
    const { page, errors, close } = await openPage(held.browser, `${held.url}?t=83.5#stop-at-landing`, {
      viewport: pictureSized,
      before: watchPlayer,
    });
    try {
      assert.equal(await waitForState(page, ['paused', 'failed']), 'paused', await message(page));
      assert.equal(await musicMs(page), 83500);
      assert.equal(await pixelsDiffering(page, picture), 0);
      await page.evaluate(() => window.paintItWarm.player.resume());
      await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 83600);
      const { samples } = await sampleFrames(page, 1000);
      assertInStep(samples, 'after the start at 83.5 s');
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('seeks forward and back land within 100 ms, in step, without holding the page; past the end ends', async () => {
    const { page, errors, close } = await openPage(held.browser, held.url, { before: watchPlayer });
    try {
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      // Timed once the whole music is in and decoded: a seek then waits for nothing else.
      await page.waitForFunction(() => window.paintItWarm.summary().wholeMusicPlaying && window.paintItWarm.player.lengthMs() !== null);
      const length = await page.evaluate(() => window.paintItWarm.player.lengthMs());
      assert.equal(length, 130500);
      // From the start to near the end (the longest way forward), back to
      // 125 s (the longest way back: from the start again), and a short hop.
      const report = [];
      for (const target of [length - 1500, 125000, 127000]) {
        const result = await page.evaluate(async (target) => {
          const player = window.paintItWarm.player;
          let gap = 0;
          let last = performance.now();
          let going = true;
          const watch = (async () => {
            while (going) {
              await new Promise((resolve) => setTimeout(resolve, 0));
              const now = performance.now();
              gap = Math.max(gap, now - last);
              last = now;
            }
          })();
          const from = player.positionMs();
          const start = performance.now();
          await player.seek(target);
          const wall = performance.now() - start;
          going = false;
          await watch;
          return { from, wall, gap, state: player.state, at: player.positionMs() };
        }, target);
        report.push(`${(result.from / 1000).toFixed(1)} s to ${target / 1000} s in ${result.wall.toFixed(0)} ms (longest hold ${result.gap.toFixed(0)} ms)`);
        assert.equal(result.state, 'playing');
        assert.ok(Math.abs(result.at - target) <= 100, `landed at ${result.at} ms for ${target} ms`);
        // The page answers between the slices of the run: a run in one piece
        // would hold it for the whole seek (a busy machine can hold it a
        // moment whatever the page does).
        assert.ok(result.gap < Math.max(250, result.wall / 2), `the page was held ${result.gap} ms of ${result.wall} ms`);
        const { samples } = await sampleFrames(page, 500);
        assert.ok(Math.abs(samples[0].musicMs - target) <= 200, `the first frame after the seek at ${samples[0].musicMs} ms`);
        assertInStep(samples, `after the seek to ${target} ms`);
      }
      console.log(`# seeks: ${report.join('; ')}`);
      await page.evaluate(() => window.paintItWarm.player.seek(1e9));
      assert.equal(await waitForState(page, ['ended']), 'ended');
      assert.equal(await musicMs(page), length);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('pause holds music and picture together; mute turns the sound off and on', async () => {
    const { page, errors, close } = await openPage(held.browser, held.url, { before: watchPlayer });
    try {
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 500);
      const paused = await page.evaluate(async () => {
        const player = window.paintItWarm.player;
        player.pause();
        const at = [player.state, document.documentElement.dataset.state, player.positionMs(), Number(document.documentElement.dataset.musicMs)];
        await new Promise((resolve) => setTimeout(resolve, 600));
        return { at, later: [player.positionMs(), Number(document.documentElement.dataset.musicMs)] };
      });
      assert.deepEqual(paused.at.slice(0, 2), ['paused', 'paused']);
      assert.deepEqual(paused.later, paused.at.slice(2), 'nothing moves while paused');
      assert.ok(paused.at[2] - paused.at[3] <= 40, 'paused where the picture is');
      await page.evaluate(() => window.paintItWarm.player.resume());
      assert.equal(await waitForState(page, ['playing']), 'playing');
      const { samples } = await sampleFrames(page, 800);
      assert.ok(samples[0].musicMs - paused.at[3] < 200, 'resumed where it stood');
      assertInStep(samples, 'after the pause');

      assert.equal(await page.evaluate(() => document.documentElement.dataset.muted), 'false');
      const muted = await page.evaluate(() => {
        const player = window.paintItWarm.player;
        let told = 0;
        player.addEventListener('mutechange', () => (told += 1));
        player.setMuted(true);
        const on = [player.muted, document.documentElement.dataset.muted];
        player.setMuted(false);
        return { on, off: [player.muted, document.documentElement.dataset.muted], told };
      });
      assert.deepEqual(muted, { on: [true, 'true'], off: [false, 'false'], told: 2 });
      assert.match(await page.evaluate(() => window.paintItWarm.player.linkToNow()), /\?t=\d+(\.\d)?$/);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  const badStarts = [
    { t: '-5', says: /^t=-5 is not a time in the show/ },
    { t: 'soon', says: /^t=soon is not a time in the show/ },
    { t: '999', says: /^t=999 is past the end of the show \(130\.5 seconds\)/ },
  ];
  for (const { t, says } of badStarts) {
    test(`?t=${t} is told in one line, and the show plays from the start`, async () => {
      const { page, errors, close } = await openPage(held.browser, `${held.url}?t=${t}`);
      try {
        assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
        await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 0);
        assert.ok((await musicMs(page)) < 3000, 'played from the start');
        const line = await page.$eval('#notice', (box) => (box.hidden ? '' : box.textContent));
        assert.match(line, says);
        assert.ok(!line.includes('\n'));
        assert.deepEqual(errors, []);
      } finally {
        await close();
      }
    });
  }

  test('on a 1.5 Mbit/s line with 400 ms latency the show moves within 5 s, its loading shown in bytes', async () => {
    const { page, errors, close } = await openPage(held.browser, held.url, {
      before: watchPlayer,
      network: { latency: 400, downloadThroughput: 1.5e6 / 8, uploadThroughput: 1.5e6 / 8 },
    });
    try {
      await page.waitForFunction(() => window.paintItWarm?.timings.motion != null || document.documentElement.dataset.state === 'failed', {
        timeout: 20000,
      });
      const seen = await page.evaluate(() => ({
        motionMs: window.paintItWarm.timings.motion,
        progress: window.pwWatch.progress,
        loadingShown: window.pwWatch.loadingShown,
        lengthMs: window.paintItWarm.player.lengthMs(),
      }));
      console.log(`# moving ${seen.motionMs.toFixed(0)} ms after the page was opened; ${seen.progress.length} progress reports`);
      assert.ok(seen.motionMs <= 5000, `moving after ${seen.motionMs} ms`);
      assert.ok(seen.loadingShown, 'the loading bar was shown with its bytes');
      const loaded = seen.progress.map((p) => p.loaded);
      assert.deepEqual(loaded, [...loaded].sort((a, b) => a - b), 'the bytes loaded only grow');
      assert.ok(seen.progress.at(-1).total > seen.progress.at(-1).loaded, 'the show moves before the music is all in');
      assert.equal(seen.lengthMs, null, 'the length is not yet known');
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('music cut short after its opening is told on the page, once the rest has come', async () => {
    const music = readFileSync(join(sourceDir(), 'data', 'music.ogg'));
    const cut = await serveSite({ 'data/music.ogg': music.subarray(0, 1000000) });
    // A line slow enough for the show to start on the opening first.
    const { page, errors, close } = await openPage(held.browser, cut.url, {
      before: watchPlayer,
      network: { latency: 20, downloadThroughput: 4e6 / 8, uploadThroughput: 4e6 / 8 },
    });
    try {
      assert.equal(await waitForState(page, ['failed']), 'failed');
      assert.match(await message(page), /^unable to open data\/music\.ogg$/);
      assert.deepEqual(await page.evaluate(() => window.pwWatch.states.slice(-2)), ['playing', 'failed']);
      assert.deepEqual(errors, []);
    } finally {
      await close();
      await cut.close();
    }
  });

  test('a server that sends the packed copies to be inflated by the browser serves the show too', async () => {
    const inflating = await serveSite({}, { headers: (path) => (path.endsWith('.gz') ? { 'Content-Encoding': 'gzip' } : {}) });
    const { page, errors, close } = await openPage(held.browser, inflating.url);
    try {
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      assert.deepEqual(errors, []);
    } finally {
      await close();
      await inflating.close();
    }
  });

  test('on a processor slowed 6 times, every scene keeps pace with the music (its rate reported)', async () => {
    const { page, errors, close } = await openPage(held.browser, `${held.url}?t=1`, { cpuSlowdown: 6 });
    try {
      assert.equal(await waitForState(page, ['playing', 'failed'], 60000), 'playing', await message(page));
      const report = [];
      // In the opening text, the layered picture (twice), Scene3 and the closing text.
      for (const at of [5000, 30000, 60000, 90000, 118000]) {
        await page.evaluate((at) => window.paintItWarm.player.seek(at), at);
        await page.waitForFunction((at) => Number(document.documentElement.dataset.musicMs) > at + 200, {}, at);
        const { samples } = await sampleFrames(page, 1500);
        const offsets = samples.map((s) => s.heardMs - s.musicMs).sort((a, b) => a - b);
        const fps = ((samples.at(-1).frames - samples[0].frames) * 1000) / (samples.at(-1).wall - samples[0].wall);
        report.push({ at, fps, median: offsets[offsets.length >> 1], largest: offsets.at(-1) });
      }
      // The rate and the offsets depend on the machine's other work as much
      // as on the page (the slowed pass itself comes between the music read
      // and the picture shown), so they are reported, and only a show that
      // has lost its pace fails: bench/web_pass_bench.mjs checks the pass
      // scene by scene.
      console.log(
        `# processor slowed 6 times: ${report
          .map((r) => `${r.at / 1000} s: ${r.fps.toFixed(1)} a second, heard less shown median ${r.median.toFixed(0)} ms, largest ${r.largest.toFixed(0)}`)
          .join('; ')}`,
      );
      for (const r of report) {
        assert.ok(r.fps >= 20 && r.median <= 40 && r.largest <= 150, `lost its pace at ${r.at} ms: ${JSON.stringify(r)}`);
      }
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});

describe('where sound waits for a gesture', () => {
  const held = chromiumWithSite({ autoplay: false });

  test('the prompt sits over the poster the core draws, and the click plays from ?t=', async () => {
    const poster = await record(['--format', 'png', '--step', '200', '--at', '40000', '--out', '-']);
    const { page, errors, close } = await openPage(held.browser, `${held.url}?t=60`, { viewport: pictureSized });
    try {
      assert.equal(await waitForState(page, ['ready', 'failed']), 'ready', await message(page));
      assert.match(await message(page), /^Play/);
      await page.waitForFunction(() => {
        const canvas = document.getElementById('screen');
        return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.some((v, i) => i % 4 !== 3 && v);
      });
      assert.equal(await pixelsDiffering(page, poster), 0);
      await page.mouse.click(300, 300);
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) >= 60000);
      const at = await musicMs(page);
      assert.ok(at >= 60000 && at < 61000, `started at ${at} ms`);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});
