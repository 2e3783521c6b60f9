// The page as a player in headless Chromium: the picture as large as the
// window holds and crisp on the screen's pixels at any pixel ratio, the
// keys, the controls by mouse and by touch, and the link to the moment; and
// under node, the canvas kept by the boxes the program presents.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { chromiumWithSite, message, openPage, site, sourceDir, state, waitForState } from './helpers.mjs';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The seeks the page asks of its player, kept on window.seeks.
function recordSeeks(page) {
  return page.evaluate(() => {
    const player = window.paintItWarm.player;
    const seek = player.seek.bind(player);
    window.seeks = [];
    player.seek = (ms) => {
      window.seeks.push(ms);
      return seek(ms);
    };
  });
}
const lastSeek = (page) => page.evaluate(() => window.seeks.at(-1));

// A key pressed where a layout puts another character on it.
async function pressOnLayout(page, code, key, keyCode) {
  const session = await page.createCDPSession();
  for (const type of ['keyDown', 'keyUp']) {
    await session.send('Input.dispatchKeyEvent', { type, code, key, text: type === 'keyDown' ? key : undefined, windowsVirtualKeyCode: keyCode });
  }
  await session.detach();
}

const shown = (page, id) =>
  page.$eval(`#${id}`, (element) => !element.hidden && getComputedStyle(element).visibility !== 'hidden' && element.getBoundingClientRect().height > 0);
const controlsShown = (page) => page.evaluate(() => document.documentElement.dataset.controls === 'shown');

// The centre of an element, in CSS pixels.
async function centre(page, selector, share = 0.5) {
  const box = await page.$eval(selector, (element) => {
    const rect = element.getBoundingClientRect();
    return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
  });
  return { x: box.x + box.width * share, y: box.y + box.height / 2 };
}

// The largest canvas, in device pixels, that the window holds both ways.
function fitted({ width, height, deviceScaleFactor }) {
  const across = Math.floor(width * deviceScaleFactor);
  const down = Math.floor(height * deviceScaleFactor);
  return across * 600 <= down * 640
    ? { width: across, height: Math.floor((across * 600) / 640) }
    : { width: Math.floor((down * 640) / 600), height: down };
}

// What the page shows against what its canvas holds, and how the canvas
// holds the picture: the screen (a screenshot, in device pixels) equal to the
// canvas; each canvas column and row equal to the one before where both show
// the same picture column or row; no colour but the picture's own (the
// sixteen of the palette: smoothing would make others).
async function crispness(page, screenshot) {
  return page.evaluate(async (base64) => {
    const canvas = document.getElementById('screen');
    const { width, height } = canvas;
    const have = new Uint32Array(canvas.getContext('2d').getImageData(0, 0, width, height).data.buffer);
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    scratch.drawImage(bitmap, 0, 0);
    const ratio = devicePixelRatio;
    const rect = canvas.getBoundingClientRect();
    const left = Math.round(rect.left * ratio);
    const top = Math.round(rect.top * ratio);
    const seen = new Uint32Array(scratch.getImageData(left, top, width, height).data.buffer);
    let unlikeScreen = 0;
    for (let i = 0; i < have.length; i++) if (have[i] !== seen[i]) unlikeScreen += 1;
    let unlikeNeighbour = 0;
    for (let x = 1; x < width; x++) {
      if (Math.floor((x * 640) / width) !== Math.floor(((x - 1) * 640) / width)) continue;
      for (let y = 0; y < height; y++) if (have[y * width + x] !== have[y * width + x - 1]) unlikeNeighbour += 1;
    }
    for (let y = 1; y < height; y++) {
      if (Math.floor((y * 600) / height) !== Math.floor(((y - 1) * 600) / height)) continue;
      for (let x = 0; x < width; x++) if (have[y * width + x] !== have[(y - 1) * width + x]) unlikeNeighbour += 1;
    }
    return {
      canvas: { width, height },
      inside: rect.left >= 0 && rect.top >= 0 && rect.right <= innerWidth + 0.01 && rect.bottom <= innerHeight + 0.01,
      screenshot: { width: bitmap.width, height: bitmap.height },
      unlikeScreen,
      unlikeNeighbour,
      colours: new Set(have).size,
    };
  }, screenshot);
}

describe('the player, with sound allowed', () => {
  const chromium = chromiumWithSite({ autoplay: true });

  test('the picture takes the largest size the window holds, crisp on the screen pixels at every pixel ratio', async () => {
    const { page, errors, close } = await openPage(chromium.browser, chromium.url);
    try {
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 3000);
      await page.keyboard.press('k');
      assert.equal(await waitForState(page, ['paused']), 'paused');
      // Nothing over the picture in the screenshots.
      await page.addStyleTag({ content: '#controls, #keys, #toast { display: none !important; }' });
      const viewports = [
        { width: 1920, height: 1080, deviceScaleFactor: 1 },
        { width: 1366, height: 768, deviceScaleFactor: 1 },
        { width: 1024, height: 500, deviceScaleFactor: 1 },
        { width: 390, height: 844, deviceScaleFactor: 3 },
        { width: 1280, height: 720, deviceScaleFactor: 1.5 },
        { width: 1097, height: 617, deviceScaleFactor: 1.75 },
        { width: 412, height: 915, deviceScaleFactor: 2.625 },
        { width: 500, height: 330, deviceScaleFactor: 1 },
      ];
      for (const viewport of viewports) {
        const name = `${viewport.width}x${viewport.height} at ${viewport.deviceScaleFactor}`;
        await page.setViewport(viewport);
        const want = fitted(viewport);
        // At a ratio such as 2.625 only some counts of device pixels are
        // lengths the layout holds exactly: the picture gives up a few.
        const near = (have, wanted) => have <= wanted && have > wanted - 21;
        await page.waitForFunction(
          ({ width, height }) => {
            const canvas = document.getElementById('screen');
            return canvas.width <= width && canvas.width > width - 21 && canvas.height <= height && canvas.height > height - 21;
          },
          { timeout: 5000 },
          want,
        ).catch(() => {});
        const screenshot = await page.screenshot({ encoding: 'base64', captureBeyondViewport: false });
        const seen = await crispness(page, screenshot);
        assert.ok(near(seen.canvas.width, want.width) && near(seen.canvas.height, want.height),
          `${name}: a canvas of ${JSON.stringify(seen.canvas)} for ${JSON.stringify(want)}`);
        assert.ok(seen.inside, `${name}: the picture goes past the window`);
        assert.equal(seen.unlikeScreen, 0, `${name}: the screen differs from the canvas (${JSON.stringify(seen.screenshot)})`);
        assert.equal(seen.unlikeNeighbour, 0, `${name}: a picture pixel is not drawn whole`);
        assert.ok(seen.colours >= 2 && seen.colours <= 16, `${name}: ${seen.colours} colours`);
      }
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('the keys pause, seek, mute, go full screen, show themselves and end the show, on any layout', async () => {
    const { page, errors, close } = await openPage(chromium.browser, chromium.url);
    try {
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      assert.ok(await shown(page, 'keys'), 'the keys are shown at the start');
      await recordSeeks(page);
      await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 1000);

      await page.keyboard.press('Space');
      assert.equal(await waitForState(page, ['paused']), 'paused');
      const held = await page.evaluate(() => document.documentElement.dataset.musicMs);
      await pause(300);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.musicMs), held, 'the picture moves while paused');
      await page.keyboard.press('k');
      assert.equal(await waitForState(page, ['playing']), 'playing');

      // Five seconds on, five back, and the start.
      for (const [key, by] of [['ArrowRight', 5000], ['ArrowLeft', -5000]]) {
        const at = await page.evaluate(() => window.paintItWarm.player.positionMs());
        await page.keyboard.press(key);
        const target = await lastSeek(page);
        assert.ok(Math.abs(target - Math.max(0, at + by)) <= 500, `${key}: a seek to ${target} ms from ${at} ms`);
      }
      await page.keyboard.press('Home');
      assert.equal(await lastSeek(page), 0);

      // M and F where the layout writes other letters on those keys.
      await pressOnLayout(page, 'KeyM', 'ь', 77);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.muted), 'true');
      await page.keyboard.press('m');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.muted), 'false');
      await pressOnLayout(page, 'KeyF', 'а', 70);
      await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
      // Full screen, the picture fills the screen as it fills a window.
      await page.waitForFunction(
        () => {
          const canvas = document.getElementById('screen');
          const across = Math.floor(innerWidth * devicePixelRatio);
          const down = Math.floor(innerHeight * devicePixelRatio);
          const width = Math.min(across, Math.floor((down * 640) / 600));
          return canvas.width <= width && canvas.width > width - 21 && canvas.height <= down;
        },
        { timeout: 5000 },
      );
      await page.keyboard.press('f');
      await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });

      await page.waitForFunction(() => document.getElementById('keys').hidden, { timeout: 10000 });
      await page.keyboard.press('?');
      assert.ok(await shown(page, 'keys'), '? shows the keys');
      await page.keyboard.press('?');
      assert.ok(!(await shown(page, 'keys')), 'a second ? hides them');

      // Tab brings up the controls and goes through them.
      await page.keyboard.press('Tab');
      assert.ok(await controlsShown(page), 'Tab shows the controls');
      assert.ok(await page.evaluate(() => document.getElementById('controls').contains(document.activeElement)), 'Tab reaches the controls');

      await page.keyboard.press('Escape');
      assert.equal(await waitForState(page, ['ended']), 'ended');
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('the controls come with the mouse, go after a while, and play, pause, seek, mute and end', async () => {
    const { page, errors, close } = await openPage(chromium.browser, chromium.url);
    try {
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      await recordSeeks(page);
      assert.ok(!(await controlsShown(page)), 'the controls wait for the mouse');
      await page.mouse.move(400, 400);
      await page.mouse.move(420, 410);
      assert.ok(await controlsShown(page), 'a movement shows the controls');
      assert.ok(await shown(page, 'controls'));
      await page.waitForFunction(() => document.documentElement.dataset.controls !== 'shown', { timeout: 4000 });

      // Every control is named for those who cannot see it.
      const labels = await page.$$eval('#controls button', (buttons) => buttons.map((b) => b.getAttribute('aria-label')));
      assert.ok(labels.length >= 5 && labels.every((label) => label?.length > 3), JSON.stringify(labels));

      await page.mouse.move(400, 400);
      const play = await centre(page, '#play');
      await page.mouse.click(play.x, play.y);
      assert.equal(await waitForState(page, ['paused']), 'paused');
      await pause(2500);
      assert.ok(await controlsShown(page), 'the controls stay while paused');
      await page.mouse.click(play.x, play.y);
      assert.equal(await waitForState(page, ['playing']), 'playing');

      await page.waitForFunction(() => window.paintItWarm.player.lengthMs() !== null);
      const length = await page.evaluate(() => window.paintItWarm.player.lengthMs());
      const half = await centre(page, '#bar', 0.5);
      await page.mouse.click(half.x, half.y);
      assert.ok(Math.abs((await lastSeek(page)) - length / 2) <= length / 100, `a click on the middle seeks to ${await lastSeek(page)} of ${length} ms`);
      const [from, to] = [await centre(page, '#bar', 0.2), await centre(page, '#bar', 0.75)];
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x, to.y, { steps: 8 });
      await page.mouse.up();
      await page.waitForFunction((want) => Math.abs(window.seeks.at(-1) - want) <= want / 50, { timeout: 5000 }, length * 0.75);
      const text = await page.$eval('#bar', (bar) => bar.getAttribute('aria-valuetext'));
      assert.match(text, /^\d+:\d\d of 2:10$/);
      assert.match(await page.$eval('#time', (time) => time.textContent), /^\d+:\d\d \/ 2:10$/);

      const mute = await centre(page, '#mute');
      await page.mouse.click(mute.x, mute.y);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.muted), 'true');
      assert.equal(await page.$eval('#mute', (button) => button.getAttribute('aria-pressed')), 'true');

      // A click on the picture pauses and plays on.
      await page.mouse.click(400, 300);
      assert.equal(await waitForState(page, ['paused']), 'paused');
      await page.mouse.click(400, 300);
      assert.equal(await waitForState(page, ['playing']), 'playing');

      const end = await centre(page, '#end');
      await page.mouse.move(end.x, end.y);
      await page.mouse.click(end.x, end.y);
      assert.equal(await waitForState(page, ['ended']), 'ended');
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('on a phone, a tap brings the controls, which work by touch', async () => {
    const { page, errors, close } = await openPage(chromium.browser, chromium.url);
    try {
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      await recordSeeks(page);
      await page.waitForFunction(() => window.paintItWarm.player.lengthMs() !== null);
      await page.touchscreen.tap(200, 400);
      assert.ok(await controlsShown(page), 'a tap shows the controls');
      // A tap shows the controls and pauses nothing.
      assert.equal(await state(page), 'playing');
      const play = await centre(page, '#play');
      await page.touchscreen.tap(play.x, play.y);
      assert.equal(await waitForState(page, ['paused']), 'paused');
      const length = await page.evaluate(() => window.paintItWarm.player.lengthMs());
      const bar = await centre(page, '#bar', 0.4);
      await page.touchscreen.tap(bar.x, bar.y);
      await page.waitForFunction((want) => Math.abs(window.seeks.at(-1) - want) <= want / 25, { timeout: 5000 }, length * 0.4);
      await page.touchscreen.tap(200, 400);
      assert.ok(!(await controlsShown(page)), 'a tap on the picture puts the controls away');
      await page.touchscreen.tap(200, 400);
      const end = await centre(page, '#end');
      await page.touchscreen.tap(end.x, end.y);
      assert.equal(await waitForState(page, ['ended']), 'ended');
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('L copies a link to the moment playing, or offers it where the clipboard is refused', async () => {
    const cases = [
      { name: 'allowed', allow: true },
      {
        name: 'refused',
        before: () =>
          Object.defineProperty(navigator, 'clipboard', {
            value: { writeText: () => Promise.reject(new DOMException('refused', 'NotAllowedError')) },
          }),
      },
    ];
    for (const { name, allow, before: setUp } of cases) {
      const { page, errors, close } = await openPage(chromium.browser, chromium.url, { before: setUp });
      try {
        if (allow) {
          await page.browserContext().overridePermissions(chromium.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
          await page.bringToFront();
        }
        assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
        await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 2000);
        await page.keyboard.press('l');
        const link = new RegExp(`^${chromium.url.replace(/[.?]/g, '\\$&')}\\?t=\\d+(\\.\\d+)?$`);
        if (allow) {
          await page.waitForFunction(() => !document.getElementById('toast').hidden, { timeout: 5000 });
          assert.match(await page.$eval('#toast', (toast) => toast.textContent), /^Link to 0:0\d copied$/);
          assert.match(await page.evaluate(() => navigator.clipboard.readText()), link);
        } else {
          await page.waitForFunction(() => !document.getElementById('link-box').hidden, { timeout: 5000 });
          const offered = await page.$eval('#link-text', (input) => ({
            value: input.value,
            selected: input.selectionStart === 0 && input.selectionEnd === input.value.length,
          }));
          assert.match(offered.value, link, name);
          assert.ok(offered.selected, 'the link is selected, ready to copy');
          // Escape puts the box away; the show goes on.
          await page.keyboard.press('Escape');
          assert.ok(await page.$eval('#link-box', (box) => box.hidden));
          assert.equal(await state(page), 'playing');
        }
        assert.deepEqual(errors, []);
      } finally {
        await close();
      }
    }
  });
});

describe('the player, where sound waits for a gesture', () => {
  const chromium = chromiumWithSite({ autoplay: false });

  test('the keys are shown once a key has started the show', async () => {
    const { page, errors, close } = await openPage(chromium.browser, chromium.url);
    try {
      assert.equal(await waitForState(page, ['ready', 'failed']), 'ready', await message(page));
      assert.ok(!(await shown(page, 'keys')));
      await page.keyboard.press('Enter');
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      assert.ok(await shown(page, 'keys'), 'the keys are shown at the start');
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});

// The canvas as the page keeps it, from the boxes the program says changed
// alone, against the program's whole screen enlarged by nearest neighbour:
// two copies of the program under node play the same 40 s of the show, one
// at the picture's own size, one at a canvas size in device pixels.
test('the boxes presented redraw all that changed, at any canvas size', async () => {
  const [width, height] = [1300, 1218];
  const load = async (canvasWidth, canvasHeight) => {
    const create = createRequire(import.meta.url)(join(site(), 'paintitwarm.js'));
    const copy = { kept: new Uint8Array(canvasWidth * canvasHeight * 4), pointer: 0, heardMs: -1, ended: false };
    const core = await create({
      wasmBinary: readFileSync(join(site(), 'paintitwarm.wasm')),
      print() {},
      printErr() {},
      pwHost: {
        present(pointer, w, h, timeMs, boxes, count) {
          copy.pointer = pointer;
          if (w !== canvasWidth || h !== canvasHeight) return;
          const heap = core.HEAPU8;
          const box = new Int32Array(heap.buffer, boxes, count * 4);
          for (let i = 0; i < count * 4; i += 4) {
            for (let y = box[i + 1]; y < box[i + 1] + box[i + 3]; y++) {
              const from = pointer + (y * w + box[i]) * 4;
              copy.kept.set(heap.subarray(from, from + box[i + 2] * 4), (y * w + box[i]) * 4);
            }
          }
        },
        setTitle() {},
        failure(text) {
          throw new Error(text);
        },
        audioAvailable: () => true,
        musicStart() {
          copy.heardMs = 0;
        },
        musicHeardMs: () => copy.heardMs,
        musicEnded: () => copy.ended,
        musicStop() {},
        frame() {},
        musicWhole() {},
      },
    });
    core.FS.mkdir('/data');
    for (const name of ['music.ogg', 'font.bmp', '1.bmp']) core.FS.writeFile(`/data/${name}`, readFileSync(join(sourceDir(), 'data', name)));
    assert.equal(core._pw_web_canvas_size(canvasWidth, canvasHeight), 1);
    assert.equal(core._pw_web_open(), 1);
    return { core, copy };
  };
  const small = await load(640, 600);
  const large = await load(width, height);
  let compared = 0;
  for (let frame = 0; frame * 1000 < 40000 * 60; frame++) {
    for (const { core, copy } of [small, large]) {
      if (copy.heardMs >= 0) copy.heardMs = (frame * 1000) / 60;
      core._pw_web_frame();
    }
    if (frame % 397 !== 396) continue;
    const picture = small.core.HEAPU8.subarray(small.copy.pointer, small.copy.pointer + 640 * 600 * 4);
    assert.ok(Buffer.from(small.copy.kept).equals(Buffer.from(picture)), `frame ${frame}: the picture's own size`);
    let differing = 0;
    for (let y = 0; y < height; y++) {
      const row = Math.floor((y * 600) / height);
      for (let x = 0; x < width; x++) {
        const from = (row * 640 + Math.floor((x * 640) / width)) * 4;
        const to = (y * width + x) * 4;
        for (let k = 0; k < 4; k++) if (large.copy.kept[to + k] !== picture[from + k]) differing += 1;
      }
    }
    assert.equal(differing, 0, `frame ${frame}: ${width}x${height}`);
    compared += 1;
  }
  assert.ok(compared >= 5);
});
