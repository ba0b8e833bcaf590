// The reader's page in Chromium. Over the corpus (every book and format that the corpus run
// converted): <html> says the book's language, the Arabic book reads right to left, and the
// page is read as UTF-8 when served over HTTP without a charset. Over small books that carry
// the faults (made through the ebook-convert test double): --keep-image-sizes keeps a 1em
// symbol about 1em high, a 30% ornament 30% of the column, an image sized by attributes in
// proportion and a wide picture in the column; --fit-small-screens keeps a table's numbers
// and words whole on a 390 px phone, the table scrolling instead. And the book's own face:
// with --inline-stylesheet-resources a stack that starts with a face the book embeds shows
// in that face.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const FAKE = h.FAKE_EBOOK_CONVERT;
const OPF = '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">' +
  '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T</dc:title></metadata>' +
  '</package>';
const LINK = '<link href="style.css" rel="stylesheet" type="text/css" />';
const words = (n) => Array.from({ length: n }, (_, i) => `word${i}`).join(' ');
const svg = (w, h2) => ({
  base64: Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h2}">` +
    `<rect width="${w}" height="${h2}" fill="#a33"/></svg>`).toString('base64'),
});

const IMAGES = {
  members: {
    'index.html': `<html><head><title>T</title>${LINK}</head><body class="calibre">` +
      `<p>A symbol <img class="sym" src="images/sym.svg" alt="star"/> inside ${words(12)}</p>` +
      '<p class="c"><img class="orn" src="images/orn.svg" alt="ornament"/></p>' +
      '<p><img src="images/attr.svg" width="200" height="300" alt="sized"/></p>' +
      '<p><img src="images/big.svg" width="900" height="1350" alt="sized large"/></p>' +
      '<p><img src="images/wide.svg" alt="wide"/></p></body></html>',
    'style.css': '.sym {\n    height: 1em;\n    width: auto\n}\n' +
      '.orn {\n    width: 30%\n}\n.c {\n    text-align: center\n}\n',
    'metadata.opf': OPF,
    'images/sym.svg': svg(400, 400),
    'images/orn.svg': svg(600, 100),
    'images/attr.svg': svg(40, 60),
    'images/big.svg': svg(40, 60),
    'images/wide.svg': svg(1500, 500),
  },
};

const YEARS = Array.from({ length: 16 }, (_, i) => 1880 + i * 7);
const TABLE = {
  members: {
    'index.html': `<html><head><title>T</title>${LINK}</head><body class="calibre">` +
      `<p>${words(30)}</p><table class="t"><tr><th>Year</th>${YEARS.map((y) => `<th>${y}</th>`)
        .join('')}</tr><tr><td>Ships</td>${YEARS.map((y) => `<td>${y % 97}</td>`).join('')}` +
      '</tr></table></body></html>',
    'style.css': '.t {\n    border-collapse: collapse\n}\n',
    'metadata.opf': OPF,
  },
};

let dir;
let browser;
const reason = h.unavailable({});
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-reading-'));
  browser = await h.launch({ width: 390, height: 844 });
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

let made = 0;
function convert(input, args, fake = true) {
  const output = path.join(dir, `${made++}.html`);
  const run = spawnSync(process.env.TAVREL_BIN,
    [...(fake ? ['--ebook-convert', FAKE] : []), ...args, '-o', output, input],
    { env: { PATH: process.env.PATH, TMPDIR: dir }, encoding: 'utf8', timeout: 240000 });
  assert.equal(run.status, 0, `tavrel ${args.join(' ')}:\n${run.stderr}`);
  return output;
}
function fixture(book, args) {
  const input = path.join(dir, `${made++}.json`);
  fs.writeFileSync(input, JSON.stringify(book));
  return convert(input, args);
}

// The corpus: every book the corpus run converted, each format.
for (const key of h.keys()) {
  test(`${key}: <html> says the book's language, and the page is read as UTF-8`, async (t) => {
    const record = h.manifest(key);
    const why = h.unavailable(record);
    if (why) return t.skip(why);
    for (const [fmt, run] of Object.entries(record.runs)) {
      const { page, seen } = await h.open(browser.context, h.pathToFileURL(run.output).href);
      const got = await page.evaluate(() => ({
        lang: document.documentElement.getAttribute('lang'),
        dir: document.documentElement.getAttribute('dir'),
        direction: getComputedStyle(document.body).direction,
        title: document.title,
      }));
      const context = `${key} from ${fmt}: ${JSON.stringify(got)}`;
      assert.equal(got.lang, record.language, context);
      // The language's direction, from a MOBI's and an AZW3's language as from an EPUB's.
      const { direction } = record;
      assert.equal(got.dir, direction, context);
      assert.equal(got.direction, direction || 'ltr', context);
      assert.deepEqual(seen.violations, []);
      await page.close();

      // Served without a charset, as a plain web server may: the early declaration decides.
      const served = await browser.context.newPage();
      await served.route('http://tavrel.test/**', (route) => route.fulfill({
        body: fs.readFileSync(run.output), contentType: 'text/html',
      }));
      await served.goto('http://tavrel.test/book.html', { waitUntil: 'load' });
      const over = await served.evaluate(() => ({ charset: document.characterSet,
        title: document.title }));
      assert.deepEqual(over, { charset: 'UTF-8', title: got.title }, context);
      await served.close();
    }
  });
}

test('--keep-image-sizes keeps the book\'s sizes, within the column and in proportion',
  { skip: reason || false }, async () => {
    const measure = async (file) => {
      const { page, seen } = await h.open(browser.context, h.pathToFileURL(file).href);
      const got = await page.evaluate(() => {
        const box = (alt) => document.querySelector(`img[alt="${alt}"]`).getBoundingClientRect();
        const column = document.querySelector('p.c').getBoundingClientRect().width;
        const fontSize = parseFloat(getComputedStyle(document.querySelector('p')).fontSize);
        return { column, fontSize, page: document.documentElement.scrollWidth,
          sym: box('star'), orn: box('ornament'), sized: box('sized'), large: box('sized large'),
          wide: box('wide') };
      });
      assert.deepEqual(seen.violations, []);
      await page.close();
      return got;
    };
    const natural = await measure(fixture(IMAGES, []));
    // The fault the option is for: the 1em symbol shows at its natural size, column-wide.
    assert.ok(natural.sym.height > 300, JSON.stringify(natural.sym));

    const kept = await measure(fixture(IMAGES, ['--keep-image-sizes']));
    const context = JSON.stringify(kept);
    assert.ok(Math.abs(kept.sym.height - kept.fontSize) <= 1, context);
    assert.ok(Math.abs(kept.orn.width - 0.3 * kept.column) <= 1, context);
    assert.ok(Math.abs(kept.sized.width - 200) <= 1, context);
    assert.ok(Math.abs(kept.sized.height / kept.sized.width - 1.5) < 0.02, context);
    // Sized wider than the phone's column: narrowed, in proportion.
    assert.ok(kept.large.width <= kept.column + 0.5, context);
    assert.ok(Math.abs(kept.large.height / kept.large.width - 1.5) < 0.02, context);
    assert.ok(kept.wide.width <= kept.column + 0.5, context);
    assert.ok(Math.abs(kept.wide.width / kept.wide.height - 3) < 0.02, context);
    assert.ok(kept.page <= 390, context);
  });

test('--fit-small-screens keeps a table\'s numbers and words whole on a phone',
  { skip: reason || false }, async () => {
    const cells = async (file) => {
      const { page } = await h.open(browser.context, h.pathToFileURL(file).href);
      const got = await page.evaluate(() => {
        const lines = (el) => {
          const range = document.createRange();
          range.selectNodeContents(el);
          return new Set(Array.from(range.getClientRects(), (r) => Math.round(r.top))).size;
        };
        const table = document.querySelector('table');
        return {
          broken: Array.from(document.querySelectorAll('td, th')).filter((c) => lines(c) > 1)
            .map((c) => c.textContent),
          scrolls: table.scrollWidth > table.clientWidth,
          page: document.documentElement.scrollWidth,
        };
      });
      await page.close();
      return got;
    };
    const fit = await cells(fixture(TABLE, ['--fit-small-screens']));
    assert.deepEqual(fit.broken, [], JSON.stringify(fit));
    assert.ok(fit.scrolls, JSON.stringify(fit));
    assert.ok(fit.page <= 390, JSON.stringify(fit));
  });

test('a stack that starts with the book\'s own face shows in that face',
  { skip: reason || false }, async (t) => {
    const record = h.manifest('garden');
    const why = h.unavailable(record);
    if (why) return t.skip(why);
    const output = convert(record.runs.epub.input, ['--inline-stylesheet-resources'], false);
    const { page, seen } = await h.open(browser.context, h.pathToFileURL(output).href);
    const got = await page.evaluate(async () => {
      const code = document.querySelector('pre code') || document.querySelector('pre');
      await document.fonts.ready;
      return {
        family: getComputedStyle(code).fontFamily,
        loaded: Array.from(document.fonts).filter((f) => f.status === 'loaded')
          .map((f) => f.family.replace(/"/g, '')),
      };
    });
    assert.match(got.family, /^"Voyage Mono"/, JSON.stringify(got));
    assert.ok(got.loaded.includes('Voyage Mono'), JSON.stringify(got));
    assert.deepEqual(seen.requests, [h.pathToFileURL(output).href]);
    assert.deepEqual(seen.violations, []);
    await page.close();
  });
