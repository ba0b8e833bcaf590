// The way a book's text runs, in Chromium (tests/e2e/test_real_calibre_direction.py builds
// the books, the real Calibre converts them): a Japanese book that turns its pages right to
// left shows its lines left to right, the full stop at their end, and its vertical page in
// columns read from the top; an Arabic book that declares no language runs right to left.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const E2E = path.resolve(__dirname, '..', 'e2e');

const reason = h.unavailableWithoutCalibre();
let browser;
let dir;
const outputs = {};
let lines;
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-direction-'));
  const made = spawnSync('python3', ['-c', [
    'import json, pathlib, sys, epub_books as e, test_real_calibre_direction as t',
    'books = {k: str(v) for k, v in t.books_in(pathlib.Path(sys.argv[1])).items()}',
    'print(json.dumps({"books": books, "lines": {"japanese": e.JAPANESE_LINE,',
    '  "vertical": e.VERTICAL_LINE, "arabic": e.ARABIC_LINE}}))',
  ].join('\n'), dir], { cwd: E2E, encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const { books, lines: text } = JSON.parse(made.stdout);
  lines = text;
  for (const [kind, book] of Object.entries(books)) {
    h.convert([book], dir);
    outputs[kind] = `${book}.html`;
  }
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// In the page: for the paragraph holding `text`, its computed direction and writing mode and
// where its first and last characters stand.
function placed(text) {
  const p = Array.from(document.querySelectorAll('p')).find((e) => e.textContent === text);
  if (!p) return null;
  const node = p.firstChild;
  const box = (i) => {
    const range = document.createRange();
    range.setStart(node, i);
    range.setEnd(node, i + 1);
    const r = range.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  };
  const style = getComputedStyle(p);
  return {
    direction: style.direction, writingMode: style.writingMode,
    first: box(0), last: box(node.data.length - 1),
  };
}

test('a Japanese book turning its pages right to left reads its lines left to right', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(outputs['japanese vertical']).href;
  const { page, seen } = await h.open(browser.context, url);
  const got = {
    dir: await page.evaluate(() => document.documentElement.getAttribute('dir')),
    horizontal: await page.evaluate(placed, lines.japanese),
    vertical: await page.evaluate(placed, lines.vertical),
  };
  await page.close();
  t.diagnostic(JSON.stringify(got));
  assert.equal(got.dir, null);
  assert.equal(got.horizontal.direction, 'ltr');
  assert.equal(got.horizontal.writingMode, 'horizontal-tb');
  // "俳" first, the full stop last, on one line.
  assert.ok(got.horizontal.first.right <= got.horizontal.last.left, JSON.stringify(got));
  assert.equal(got.vertical.direction, 'ltr');
  assert.equal(got.vertical.writingMode, 'vertical-rl');
  // Down the first column from its top.
  assert.ok(got.vertical.first.bottom <= got.vertical.last.top ||
    got.vertical.first.left > got.vertical.last.left, JSON.stringify(got));
  assert.ok(got.vertical.first.bottom - got.vertical.first.top >= 10, JSON.stringify(got));
  assert.deepEqual(seen.pageErrors, []);
});

test('an Arabic book without a language runs right to left, as most pages say', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(outputs['arabic without language']).href;
  const { page, seen } = await h.open(browser.context, url);
  const got = {
    dir: await page.evaluate(() => document.documentElement.getAttribute('dir')),
    arabic: await page.evaluate(placed, lines.arabic),
  };
  await page.close();
  t.diagnostic(JSON.stringify(got));
  assert.equal(got.dir, 'rtl');
  assert.equal(got.arabic.direction, 'rtl');
  // The line starts at the right, its full stop at the left end.
  assert.ok(got.arabic.first.left > got.arabic.last.right, JSON.stringify(got));
  assert.deepEqual(seen.pageErrors, []);
});
