// The library's index page (--index), written over the ebook-convert test double for a
// small library (tests/e2e/test_library_index.py makes its books) and opened in Chromium:
// every book is listed with its title and authors, each cover thumbnail decodes within its
// bounds, each link opens its book's output, and the page asks for nothing but itself.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const E2E = path.resolve(__dirname, '..', 'e2e');

const reason = h.unavailable({});
let browser;
let dir;
let library;
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-index-'));
  const made = spawnSync('python3', ['-c', [
    'import pathlib, sys',
    'from support.recipes import write_recipe',
    'from test_library_index import members, png',
    'books = pathlib.Path(sys.argv[1]) / "Books"',
    '(books / "SF").mkdir(parents=True)',
    'write_recipe(books / "SF" / "dune.epub", members=members("Dune", ["Frank Herbert"],',
    '             png(600, 900, (200, 0, 0))))',
    'write_recipe(books / "emma.epub", members=members("Emma", ["Jane Austen"],',
    '             png(900, 300, (0, 0, 200))))',
    'write_recipe(books / "walden.epub", members=members("Walden <1854>", ["Thoreau"]))',
  ].join('\n'), dir], { cwd: E2E, encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  library = path.join(dir, 'Library');
  const run = spawnSync(process.env.TAVREL_BIN, ['--ebook-convert',
    path.join(__dirname, '..', 'support', 'fake_ebook_convert.py'), path.join(dir, 'Books'), '-o',
    `${library}/`,
  '--index'], { env: { PATH: process.env.PATH, TMPDIR: dir }, encoding: 'utf8', timeout: 120000 });
  assert.equal(run.status, 0, run.stderr);
  browser = await h.launch({ width: 1000, height: 800 });
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('every book is listed, its cover shown small and its link opening it', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(path.join(library, 'index.html')).href;
  const { page, seen } = await h.open(browser.context, url);
  const books = await page.evaluate(() => Array.from(
    document.querySelectorAll('ul.tavrel-library li'), (li) => {
      const img = li.querySelector('img');
      const box = li.getBoundingClientRect();
      return {
        href: li.querySelector('a').getAttribute('href'),
        title: li.querySelector('.title').textContent,
        authors: li.querySelector('.authors').textContent,
        cover: img && { width: img.naturalWidth, height: img.naturalHeight, complete: img.complete },
        shown: box.width > 0 && box.height > 0,
      };
    }));
  t.diagnostic(JSON.stringify(books));
  assert.deepEqual(books.map((b) => [b.href, b.title, b.authors]), [
    ['SF/dune.epub.html', 'Dune', 'Frank Herbert'],
    ['emma.epub.html', 'Emma', 'Jane Austen'],
    ['walden.epub.html', 'Walden <1854>', 'Thoreau'],
  ]);
  assert.deepEqual(books.map((b) => b.cover), [
    { width: 160, height: 240, complete: true }, { width: 160, height: 53, complete: true }, null,
  ]);
  assert.ok(books.every((b) => b.shown));
  assert.deepEqual(seen.requests, [url]);
  assert.deepEqual(seen.violations, []);
  assert.deepEqual(seen.console, []);
  assert.deepEqual(seen.pageErrors, []);

  // The first link leads to its book.
  await Promise.all([page.waitForEvent('load'), page.click('ul.tavrel-library li a')]);
  assert.equal(page.url(), new URL('SF/dune.epub.html', url).href);
  assert.equal(await page.evaluate(() => document.body.innerText.includes('Text.')), true);
  await page.close();
});
