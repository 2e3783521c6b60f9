// Writes the show as one HTML file that plays from the file system, offline:
// the site's page with its modules bundled into one inline module script,
// the program built with its WebAssembly inside its loader, and the data
// files as data: addresses the page reads through its resourceUrl().
//   node single_file.mjs PAGE_DIR PROGRAM_JS DATA_DIR OUT_HTML
// PAGE_DIR holds index.html and its modules; PROGRAM_JS is the single-file
// build of the program.

import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { argv, exit } from 'node:process';
import { pathToFileURL } from 'node:url';

const kDataFiles = [
  ['data/music.ogg', 'audio/ogg'],
  ['data/font.bmp', 'image/bmp'],
  ['data/1.bmp', 'image/bmp'],
];

class BuildError extends Error {}

// Text that goes inside a <script> element: nothing in it may close one.
function scriptText(text) {
  return text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
}

// A module with its imports of our own modules inlined, each imported module
// run once in a scope of its own, giving back the names it exports. Only the
// forms our modules use are understood: `import { a, b } from './x.js';` and
// `export function|const|class name`; anything else is an error, never a
// silently broken page.
export function bundle(path, seen = new Set()) {
  if (seen.has(path)) throw new BuildError(`${path} is imported twice`);
  seen.add(path);
  const source = readFileSync(path, 'utf8');
  const bundled = source.replace(/^import\s*(.*?)\s*from\s*(['"])(.*?)\2;?[ \t]*$/gm, (statement, names, quote, target) => {
    if (!/^\{[\w\s,]+\}$/.test(names) || !target.startsWith('./')) {
      throw new BuildError(`${path}: cannot bundle "${statement}"`);
    }
    const imported = bundle(join(dirname(path), target), seen);
    const exported = [...imported.matchAll(/^export\s+(?:async\s+)?(?:function\*?|const|let|class)\s+([\w$]+)/gm)].map(
      (match) => match[1],
    );
    const wanted = names.slice(1, -1).split(',').map((name) => name.trim()).filter(Boolean);
    for (const name of wanted) {
      if (!exported.includes(name)) throw new BuildError(`${target} exports no ${name}`);
    }
    if (/^\s*export\s+(?!(?:async\s+)?(?:function|const|let|class)\b)/m.test(imported)) {
      throw new BuildError(`${target}: an export other than a declaration`);
    }
    const body = imported.replace(/^export\s+/gm, '');
    return `const ${names} = (() => {\n${body}\nreturn { ${exported.join(', ')} };\n})();`;
  });
  if (/^\s*import\b/m.test(bundled)) throw new BuildError(`${path}: an import that is not of the form import { a } from './x.js';`);
  return bundled;
}

function dataUrl(path, type) {
  return `data:${type};base64,${readFileSync(path).toString('base64')}`;
}

// The page's own markup, with the loading of its parts replaced by the parts.
export function singleFile({ pageDir, programJs, dataDir }) {
  let html = readFileSync(join(pageDir, 'index.html'), 'utf8');
  const replaceOnce = (pattern, replacement, what) => {
    const matches = html.match(new RegExp(pattern.source, 'g')) ?? [];
    if (matches.length !== 1) throw new BuildError(`index.html: ${matches.length} ${what}, not one`);
    html = html.replace(pattern, () => replacement);
  };
  // The check that tells a visitor the site cannot play from a file: this
  // page can.
  replaceOnce(/<script id="file-check">[\s\S]*?<\/script>\n?/, '', 'file checks');
  // Nothing to ask for ahead: everything is here.
  html = html.replace(/<script id="preload">[\s\S]*?<\/script>\n?/, '');
  const resources = Object.fromEntries(
    kDataFiles.map(([name, type]) => [name, dataUrl(join(dataDir, name.slice('data/'.length)), type)]),
  );
  const parts = [
    `<script>globalThis.pwInlineResources = ${JSON.stringify(resources)};</script>`,
    `<script>\n${scriptText(readFileSync(programJs, 'utf8'))}\n</script>`,
    `<script type="module">\n${scriptText(bundle(join(pageDir, 'page.js')))}\n</script>`,
  ].join('\n');
  replaceOnce(/<script type="module" src="page\.js"><\/script>/, parts, 'page scripts');
  return html;
}

if (argv[1] && import.meta.url === pathToFileURL(argv[1]).href) {
  const [pageDir, programJs, dataDir, out] = argv.slice(2);
  if (!out) {
    console.error('usage: node single_file.mjs PAGE_DIR PROGRAM_JS DATA_DIR OUT_HTML');
    exit(2);
  }
  try {
    // Written whole, then put in place: a failed build leaves no half page.
    writeFileSync(`${out}.part`, singleFile({ pageDir, programJs, dataDir }));
    renameSync(`${out}.part`, out);
  } catch (error) {
    console.error(`single_file.mjs: ${error instanceof BuildError ? error.message : error}`);
    exit(1);
  }
}
