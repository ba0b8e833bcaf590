// The library's index page (--index), written over the ebook-convert test double for a
// small library (tests/e2e/test_library_index.py makes its books) and opened in Chromium:
// every book is listed with its title and authors, each cover thumbnail decodes within its
// bounds (a cover of one pixel shows as none), each link opens its book's output, and the
// page asks for nothing but itself. It declares its language, takes the colours that
// --color-scheme asks for, and shows two or three cards a row on a phone.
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
    'write_recipe(books / "blank.epub", members=members("Zero", ["Nobody"],',
    '             png(1, 1, (255, 255, 255))))',
  ].join('\n'), dir], { cwd: E2E, encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  library = path.join(dir, 'Library');
  for (const [folder, scheme] of [['Library', 'light'], ['Dark', 'dark'], ['Auto', 'auto']]) {
    const run = spawnSync(process.env.TAVREL_BIN, ['--ebook-convert',
      h.FAKE_EBOOK_CONVERT, path.join(dir, 'Books'), '-o',
      `${path.join(dir, folder)}/`, '--index', '--color-scheme', scheme],
    { env: { PATH: process.env.PATH, TMPDIR: dir }, encoding: 'utf8', timeout: 120000 });
    assert.equal(run.status, 0, run.stderr);
  }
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
    ['blank.epub.html', 'Zero', 'Nobody'],
  ]);
  assert.deepEqual(books.map((b) => b.cover), [
    { width: 160, height: 240, complete: true }, { width: 160, height: 53, complete: true }, null,
    null,
  ]);
  // The one-pixel cover shows as no cover does.
  assert.equal(await page.locator('ul.tavrel-library li').nth(3).locator('.none').count(), 1);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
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

// The page's own colours, and how its cards sit, as Chromium lays it out.
async function layout(page) {
  return page.evaluate(() => {
    const cards = Array.from(document.querySelectorAll('ul.tavrel-library li'));
    const rows = new Map();
    for (const card of cards) {
      const top = Math.round(card.getBoundingClientRect().top);
      rows.set(top, (rows.get(top) ?? 0) + 1);
    }
    const style = (el) => getComputedStyle(el);
    return {
      perRow: Array.from(rows.values()),
      widest: Math.max(...Array.from(document.querySelectorAll('body *'),
        (el) => el.getBoundingClientRect().right)),
      width: document.documentElement.clientWidth,
      outside: style(document.documentElement).backgroundColor,
      inside: style(document.body).backgroundColor,
      text: style(document.querySelector('.title')).color,
      authors: style(document.querySelector('.authors')).color,
    };
  });
}

const LIGHT = { outside: 'rgb(136, 136, 136)', inside: 'rgb(233, 233, 233)', text: 'rgb(0, 0, 0)' };
const DARK = { outside: 'rgb(17, 17, 17)', inside: 'rgb(30, 30, 30)', text: 'rgb(221, 221, 221)' };

test('the colours follow --color-scheme', async (t) => {
  if (reason) return t.skip(reason);
  const cases = [
    ['Library', 'light', LIGHT], ['Library', 'dark', LIGHT], ['Dark', 'light', DARK],
    ['Auto', 'light', LIGHT], ['Auto', 'dark', DARK],
  ];
  for (const [folder, preferred, want] of cases) {
    const url = h.pathToFileURL(path.join(dir, folder, 'index.html')).href;
    const { page, seen } = await h.open(browser.context, url);
    await page.emulateMedia({ colorScheme: preferred });
    const got = await layout(page);
    const context = `${folder}, system ${preferred}: ${JSON.stringify(got)}`;
    assert.deepEqual({ outside: got.outside, inside: got.inside, text: got.text }, want, context);
    assert.notEqual(got.authors, got.inside, context);
    // Every text reads, and the page says its language. The page's policy allows no
    // script of its own: axe comes in by the debugger.
    await page.evaluate(fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8'));
    const violations = await page.evaluate(async () => (await window.axe.run(document, {
      runOnly: ['color-contrast', 'html-has-lang', 'valid-lang'],
    })).violations.map((v) => v.id));
    assert.deepEqual(violations, [], context);
    assert.deepEqual(seen.violations, []);
    await page.close();
  }
});

test('a phone shows two or three cards a row, nothing wider than the screen', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(path.join(library, 'index.html')).href;
  for (const [width, height, want] of [[320, 640, 2], [360, 780, 2], [390, 844, 3],
    [430, 932, 3]]) {
    const { page } = await h.open(browser.context, url, { viewport: { width, height } });
    const got = await layout(page);
    const context = `${width} x ${height}: ${JSON.stringify(got)}`;
    assert.equal(got.perRow[0], want, context);
    assert.ok(got.perRow.every((n) => n <= want), context);
    assert.ok(got.widest <= got.width + 0.5, context);
    await page.close();
  }
});
