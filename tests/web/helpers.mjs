// What the browser build's tests share: where the site and the programs are,
// a static server on the loopback address, and Chromium with a fresh profile.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';
import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the build's test runner sets it)`);
  return value;
}

// The built site folder, the recorder and the source tree (the recorder reads data/ there).
export const site = () => required('PW_SITE');
export const recorder = () => required('PW_RECORD');
export const sourceDir = () => required('PW_SOURCE_DIR');

// The recorder's output for `args`, run in the source tree.
export function record(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(recorder(), args, { cwd: sourceDir(), stdio: ['ignore', 'pipe', 'pipe'] });
    const out = [];
    let err = '';
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => (err += chunk));
    child.on('error', reject);
    child.on('close', (code) => {
      if (code === 0) resolve(Buffer.concat(out));
      else reject(new Error(`paintitwarm-record ${args.join(' ')} failed (${code}): ${err}`));
    });
  });
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.ogg': 'audio/ogg',
  '.bmp': 'image/bmp',
  '.gz': 'application/gzip',
};

// Serves the site on 127.0.0.1 at a free port. `replace` maps a path such as
// 'data/music.ogg' to other bytes, or to null for a file that is missing; the
// packed copy beside it (PATH.gz, which the page fetches where there is one)
// follows. `headers(path)`: more headers for a file's answer.
export async function serveSite(replace = {}, { headers = () => ({}) } = {}) {
  for (const [path, bytes] of Object.entries(replace)) {
    if (!path.endsWith('.gz') && existsSync(join(site(), `${path}.gz`))) {
      replace[`${path}.gz`] = bytes === null ? null : gzipSync(bytes);
    }
  }
  const folder = site();
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '') || 'index.html';
    let body;
    if (Object.hasOwn(replace, path)) {
      body = replace[path];
    } else if (!path.startsWith('..')) {
      try {
        if (statSync(join(folder, path)).isFile()) body = readFileSync(join(folder, path));
      } catch {
        body = undefined;
      }
    }
    if (body === undefined || body === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[extname(path)] ?? 'application/octet-stream',
      'Content-Length': body.length,
      ...headers(path),
    });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Debian's Chromium, headless, with a profile of its own. `autoplay`: whether
// sound may start without a click or key.
export async function launchChromium({ autoplay }) {
  const profile = mkdtempSync(join(tmpdir(), 'pw-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.PW_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      `--autoplay-policy=${autoplay ? 'no-user-gesture-required' : 'document-user-activation-required'}`,
    ],
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Chromium and the served site for the tests of the describe block that
// calls this: `browser` and `url` are set once they are up.
export function chromiumWithSite({ autoplay }) {
  const shared = { browser: null, url: null };
  let chromium;
  let server;
  before(async () => {
    chromium = await launchChromium({ autoplay });
    server = await serveSite();
    Object.assign(shared, { browser: chromium.browser, url: server.url });
  });
  after(async () => {
    await server?.close();
    await chromium?.close();
  });
  return shared;
}

// A page in a context of its own, whose console errors and uncaught faults
// are collected (every test checks there are none it did not expect).
// `before`: a script run in the page before its own; `viewport`: the window's
// size in CSS pixels; `network` and `cpuSlowdown`: a slow line
// (Network.emulateNetworkConditions) and processor, from the first request.
export async function openPage(browser, url, { before, viewport, network, cpuSlowdown } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport ?? { width: 1300, height: 1250 });
  if (network || cpuSlowdown) {
    const cdp = await page.createCDPSession();
    if (network) await cdp.send('Network.emulateNetworkConditions', { offline: false, ...network });
    if (cpuSlowdown) await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuSlowdown });
  }
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`${message.text()} (${message.location()?.url ?? ''})`);
  });
  page.on('pageerror', (error) => errors.push(`uncaught: ${error.message}`));
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(url);
  return { page, errors, close: () => context.close() };
}

export const state = (page) => page.evaluate(() => document.documentElement.dataset.state);
export const message = (page) =>
  page.evaluate(() => {
    const box = document.getElementById('message');
    return box.hidden ? '' : box.textContent;
  });

// Differing pixels between the page's canvas and a PNG picture.
export async function pixelsDiffering(page, png) {
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), {
      colorSpaceConversion: 'none',
      premultiplyAlpha: 'none',
    });
    const canvas = document.getElementById('screen');
    if (bitmap.width !== canvas.width || bitmap.height !== canvas.height) return -1;
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    scratch.drawImage(bitmap, 0, 0);
    const want = scratch.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const have = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = 0;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2] || have[i + 3] !== 255) {
        differing += 1;
      }
    }
    return differing;
  }, png.toString('base64'));
}

export async function waitForState(page, wanted, timeout = 30000) {
  await page.waitForFunction((states) => states.includes(document.documentElement.dataset.state), { timeout }, [
    wanted,
  ].flat());
  return state(page);
}

// Ogg's page checksum: CRC-32 with polynomial 0x04c11db7, no reflection.
const crcTable = Array.from({ length: 256 }, (_, i) => {
  let r = i << 24;
  for (let k = 0; k < 8; k++) r = r & 0x80000000 ? (r << 1) ^ 0x04c11db7 : r << 1;
  return r >>> 0;
});
function oggCrc(page) {
  let crc = 0;
  for (const byte of page) crc = ((crc << 8) ^ crcTable[((crc >>> 24) ^ byte) & 0xff]) >>> 0;
  return crc;
}

// The first `seconds` (or a little more) of an Ogg Vorbis file as a whole
// stream of its own: its pages up to that time, the last one marked as the
// end of the stream. Returns the bytes and the length in milliseconds the
// program will measure.
export function shortMusic(bytes, seconds) {
  let rate = 0;
  for (let offset = 0; offset + 27 <= bytes.length; ) {
    assert(bytes.toString('latin1', offset, offset + 4) === 'OggS', 'an Ogg page');
    const segments = bytes[offset + 26];
    let size = 27 + segments;
    for (let i = 0; i < segments; i++) size += bytes[offset + 27 + i];
    const body = offset + 27 + segments;
    if (rate === 0 && bytes[body] === 1 && bytes.toString('latin1', body + 1, body + 7) === 'vorbis') {
      rate = bytes.readUInt32LE(body + 12);
    }
    const granule = Number(bytes.readBigInt64LE(offset + 6));
    if (rate > 0 && granule > rate * seconds) {
      const out = Buffer.from(bytes.subarray(0, offset + size));
      out[offset + 5] |= 0x04;
      out.writeUInt32LE(0, offset + 22);
      out.writeUInt32LE(oggCrc(out.subarray(offset, offset + size)), offset + 22);
      return { bytes: out, lengthMs: Math.floor((granule * 1000) / rate) };
    }
    offset += size;
  }
  throw new Error(`the music is shorter than ${seconds} s`);
}
