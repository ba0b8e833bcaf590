// A book whose list bullets, background and font come from its stylesheet alone
// (tests/corpus/make_epubs.py, drawn_by_css), converted by the real Calibre and tavrel with
// --inline-stylesheet-resources and opened in Chromium: the bullet and the background decode,
// the book's font face loads, and nothing but the file itself is requested. Converted without
// the option, the bullet and the background decode all the same, the font is not embedded,
// and still nothing is requested. Books whose fonts are obfuscated (tests/e2e/
// test_real_calibre_fonts.py builds them) load the face and use it, with no OTS error.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const CORPUS = path.resolve(__dirname, '..', 'corpus');
const E2E = path.resolve(__dirname, '..', 'e2e');

const reason = h.unavailableWithoutCalibre();
let browser;
let dir;
const outputs = {};
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-drawn-'));
  const made = spawnSync('python3', ['-c',
    'import sys, make_epubs; print(make_epubs.drawn_by_css().write(sys.argv[1]))', dir],
  { cwd: CORPUS, encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const book = made.stdout.trim();
  for (const [name, options] of [['inlined', ['--inline-stylesheet-resources']], ['plain', []]]) {
    const output = path.join(dir, `${name}.html`);
    h.convert([...options, '-o', output, book], dir);
    outputs[name] = output;
  }
  const fonts = spawnSync('python3', ['-c', [
    'import json, pathlib, sys, test_real_calibre_fonts as t',
    'print(json.dumps({k: str(v) for k, v in t.books_in(pathlib.Path(sys.argv[1])).items()}))',
  ].join('\n'), path.join(dir, 'fonts')], { cwd: E2E, encoding: 'utf8' });
  assert.equal(fonts.status, 0, fonts.stderr);
  for (const [name, font] of Object.entries(JSON.parse(fonts.stdout))) {
    h.convert(['--inline-stylesheet-resources', font], dir);
    outputs[name] = `${font}.html`;
  }
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// In the page: what the stylesheet draws, each computed url loaded as an image, and the
// book's font face once asked for.
async function drawn() {
  const image = async (selector, property) => {
    const value = getComputedStyle(document.querySelector(selector))[property];
    const m = /^url\("(.*)"\)$/.exec(value);
    if (!m) return { value };
    const img = new Image();
    img.src = m[1];
    const decoded = await img.decode().then(() => true, () => false);
    return { value: value.slice(0, 30), decoded, width: img.naturalWidth };
  };
  await document.fonts.load('16px "Keeper Italic"').catch(() => {});
  const faces = Array.from(document.fonts).filter((f) => f.family.replace(/"/g, '') === 'Keeper Italic');
  const keeper = document.querySelector('p.keeper');
  return {
    bullet: await image('ul.bullets', 'listStyleImage'),
    panel: await image('.panel', 'backgroundImage'),
    faces: faces.map((f) => f.status),
    keeperFamily: getComputedStyle(keeper).fontFamily,
    keeperHasFont: document.fonts.check('16px "Keeper Italic"', keeper.textContent),
  };
}

test('the stylesheet\'s bullet, background and font load from the file alone', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(outputs.inlined).href;
  const { page, seen } = await h.open(browser.context, url);
  const got = await page.evaluate(drawn);
  await page.close();
  t.diagnostic(JSON.stringify(got));

  assert.ok(got.bullet.value.startsWith('url("data:image/png;base64,'), got.bullet.value);
  assert.ok(got.bullet.decoded && got.bullet.width === 9, JSON.stringify(got.bullet));
  assert.ok(got.panel.value.startsWith('url("data:image/gif;base64,'), got.panel.value);
  assert.ok(got.panel.decoded && got.panel.width === 24, JSON.stringify(got.panel));
  assert.deepEqual(got.faces, ['loaded']);
  assert.equal(got.keeperFamily, '"Keeper Italic"');
  assert.equal(got.keeperHasFont, true);
  assert.deepEqual(seen.requests, [url]);
  assert.deepEqual(seen.failed, []);
  assert.deepEqual(seen.violations, []);
  assert.deepEqual(seen.console, []);
  assert.deepEqual(seen.pageErrors, []);
});

test('without the option the pictures still load and nothing is requested', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(outputs.plain).href;
  const { page, seen } = await h.open(browser.context, url);
  const got = await page.evaluate(drawn);
  await page.close();
  t.diagnostic(JSON.stringify(got));
  assert.ok(got.bullet.value.startsWith('url("data:image/png;base64,'), got.bullet.value);
  assert.ok(got.bullet.decoded && got.bullet.width === 9, JSON.stringify(got.bullet));
  assert.ok(got.panel.decoded && got.panel.width === 24, JSON.stringify(got.panel));
  // The face has no source left to load, and asks for none.
  assert.deepEqual(got.faces, []);
  assert.deepEqual(seen.requests, [url]);
  assert.deepEqual(seen.failed, []);
  assert.deepEqual(seen.violations, []);
  assert.deepEqual(seen.console, []);
  assert.deepEqual(seen.pageErrors, []);
});

// In the page: the faces of "Keeper Italic" once asked for, and whether the paragraph in it
// is drawn in it: as wide as the same text in the face, and unlike it in the page's own.
async function keeperFace() {
  await document.fonts.load('16px "Keeper Italic"').catch(() => {});
  const faces = Array.from(document.fonts).filter((f) => f.family.replace(/"/g, '') === 'Keeper Italic');
  const p = document.querySelector('p.keeper');
  const width = (family) => {
    const probe = document.createElement('span');
    probe.style.font = `16px ${family}`;
    probe.style.whiteSpace = 'nowrap';
    probe.textContent = p.textContent;
    document.body.appendChild(probe);
    const w = probe.getBoundingClientRect().width;
    probe.remove();
    return w;
  };
  return {
    faces: faces.map((f) => f.status),
    family: getComputedStyle(p).fontFamily,
    inFace: width('"Keeper Italic"'),
    inSerif: width('serif'),
    used: document.fonts.check('16px "Keeper Italic"', p.textContent),
  };
}

for (const name of ['idpf', 'adobe']) {
  test(`a font obfuscated by the ${name} algorithm loads and is used`, async (t) => {
    if (reason) return t.skip(reason);
    const url = h.pathToFileURL(outputs[name]).href;
    const { page, seen } = await h.open(browser.context, url);
    const got = await page.evaluate(keeperFace);
    await page.close();
    t.diagnostic(JSON.stringify(got));
    assert.deepEqual(got.faces, ['loaded']);
    assert.equal(got.family, '"Keeper Italic"');
    assert.equal(got.used, true);
    // A monospaced face: its text is not as wide as the serif's.
    assert.ok(Math.abs(got.inFace - got.inSerif) > 5, JSON.stringify(got));
    assert.deepEqual(seen.requests, [url]);
    assert.deepEqual(seen.console, []);
    assert.deepEqual(seen.pageErrors, []);
  });
}
