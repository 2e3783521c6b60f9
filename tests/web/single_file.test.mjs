// The show in one file, opened from the file system in headless Chromium
// with the network off: it plays and draws the recorder's stills as the
// served site does, and asks for nothing outside itself; the site's own page
// opened from a file says why it cannot play. And the bundler that writes
// the file, on modules of its own.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { runInNewContext } from 'node:vm';
import { after, before, describe, test } from 'node:test';
import { launchChromium, message, openPage, pixelsDiffering, record, site, sourceDir, waitForState } from './helpers.mjs';

const singlePage = () => pathToFileURL(join(site(), '..', 'paintitwarm.html')).href;

describe('the show in one file', () => {
  let chromium;
  before(async () => {
    chromium = await launchChromium({ autoplay: true });
  });
  after(async () => {
    await chromium?.close();
  });

  // A page with the network off, and every address it asked for.
  async function openOffline(url) {
    const opened = await openPage(chromium.browser, 'about:blank');
    const asked = [];
    opened.page.on('request', (request) => asked.push(request.url()));
    await opened.page.setOfflineMode(true);
    await opened.page.goto(url);
    return { ...opened, asked };
  }
  const outside = (asked) => asked.filter((url) => !/^(file|data|blob):/.test(url));

  test('plays from the file system, offline, asking for nothing outside itself', async () => {
    const { page, errors, asked, close } = await openOffline(singlePage());
    try {
      assert.equal(await waitForState(page, ['playing', 'failed']), 'playing', await message(page));
      await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 2000, { timeout: 30000 });
      await page.keyboard.press('k');
      assert.equal(await waitForState(page, ['paused']), 'paused');
      assert.deepEqual(outside(asked), []);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("its still frame is the recorder's picture", async () => {
    const picture = await record(['--format', 'png', '--step', '7,13', '--at', '40000', '--out', '-']);
    const { page, errors, asked, close } = await openOffline(`${singlePage()}?at=40000&step=7,13`);
    try {
      assert.equal(await waitForState(page, ['still', 'failed'], 60000), 'still', await message(page));
      assert.equal(await pixelsDiffering(page, picture), 0);
      assert.deepEqual(outside(asked), []);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("the site's own page opened from a file says why it cannot play, in one line", async () => {
    const { page, errors, close } = await openOffline(pathToFileURL(join(site(), 'index.html')).href);
    try {
      assert.equal(await waitForState(page, ['failed', 'playing', 'ready']), 'failed');
      const said = await message(page);
      assert.match(said, /^Browsers do not run this page from a file: .*run-web\.sh.*paintitwarm\.html/);
      assert.ok(!said.includes('\n'), said);
      // The browser's own report of the module it would not load; nothing else.
      assert.ok(errors.every((e) => /CORS|ERR_FAILED/.test(e)), errors.join('\n'));
    } finally {
      await close();
    }
  });
});

test('the bundler inlines imported modules, each in a scope of its own, and refuses forms it does not know', async () => {
  const { bundle } = await import(pathToFileURL(join(sourceDir(), 'src/platform/web/single_file.mjs')).href);
  const folder = mkdtempSync(join(tmpdir(), 'pw-bundle-'));
  try {
    const write = (name, text) => writeFileSync(join(folder, name), text);
    write('b.js', "const k = 2;\nexport function twice(x) {\n  return x * k;\n}\nexport const label = '</script>';\n");
    write('a.js', "import { twice, label } from './b.js';\n\nconst k = 5;\nglobalThis.out = [twice(k), label];\n");
    const sandbox = {};
    runInNewContext(`globalThis.globalThis = globalThis; ${bundle(join(folder, 'a.js'))}`, sandbox);
    assert.deepEqual([...sandbox.out], [10, '</script>']);
    for (const [name, text, says] of [
      ['default.js', "import twice from './b.js';\n", /cannot bundle/],
      ['missing.js', "import { thrice } from './b.js';\n", /exports no thrice/],
      ['multiline.js', "import {\n  twice,\n} from './b.js';\n", /an import that is not of the form/],
    ]) {
      write(name, text);
      assert.throws(() => bundle(join(folder, name)), says, name);
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
