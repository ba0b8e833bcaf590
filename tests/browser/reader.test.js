// The reader's options in Chromium, over the outputs of one corpus book (env CORPUS_KEY) or,
// without a key, over small books that carry the faults: --color-scheme dark keeps every text
// of the page at a contrast of 4.5:1 or more against what it stands on, and leaves images as
// they are; --color-scheme auto follows the emulated preference; --fit-small-screens leaves
// nothing wider than a 390 px phone. The outputs are made again from the HTMLZ that the corpus
// run kept (through the ebook-convert test double), so each option sees the very same book.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const FAKE = h.FAKE_EBOOK_CONVERT;
const key = process.env.CORPUS_KEY;
const record = key ? h.manifest(key) : {};
const reason = h.unavailable(record);

const OPF = '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">' +
  '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T</dc:title></metadata>' +
  '</package>';
const LINK = '<link href="style.css" rel="stylesheet" type="text/css" />';
const words = (n) => Array.from({ length: n }, (_, i) => `word${i}`).join(' ');

function fixtureBook(css, body) {
  return {
    members: {
      'index.html': `<html><head><title>T</title>${LINK}</head>` +
        `<body class="calibre">${body}</body></html>`,
      'style.css': css,
      'metadata.opf': OPF,
    },
  };
}

// Each book shows one fault of a narrow screen, or the book colours a dark page must turn.
const FIXTURES = {
  'min-width block': fixtureBook('.box {\n    min-width: 450px;\n    border: 1px solid\n}\n',
    `<p>${words(40)}</p><div class="box">${words(60)}</div>`),
  'fixed-width table': fixtureBook('.t {\n    width: 600px\n}\n',
    `<p>${words(20)}</p><table class="t"><tr><td>${words(30)}</td><td>${words(30)}</td></tr>` +
    '</table>'),
  'long pre': fixtureBook('pre {\n    font-family: monospace\n}\n',
    `<p>${words(20)}</p><pre>${'x = compute(alpha, beta, gamma, delta) + '.repeat(4)}</pre>`),
  'floated margin numbers': fixtureBook(
    '.num {\n    float: left;\n    width: 1em;\n    margin-right: 0.5em;\n    color: gray\n}\n',
    Array.from({ length: 6 }, (_, i) =>
      `<p><span class="num">${1000 + i * 117}</span>${words(25)}</p>`).join('')),
  'dark book colours': fixtureBook(
    '.calibre {\n    color: #000;\n    background-color: #fff\n}\n' +
    'p.x {\n    color: black\n}\n' +
    '.note {\n    color: navy;\n    background-color: #ffffe0\n}\n' +
    '.red {\n    color: #a00\n}\n' +
    'a {\n    color: #00e\n}\n',
    `<p class="x">${words(10)} <a href="#n">a link</a></p>` +
    `<div class="note" id="n">${words(10)} <span class="red">red words</span></div>` +
    `<p>${words(10)}</p>`),
};
const OVERFLOW_FIXTURES = ['min-width block', 'fixed-width table', 'long pre',
  'floated margin numbers'];

const VARIANTS = {
  plain: [],
  dark: ['--color-scheme', 'dark'],
  auto: ['--color-scheme', 'auto'],
  fit: ['--fit-small-screens'],
};

let dir;
const books = []; // { name, outputs: { variant: path } }
function convert(name, book) {
  const input = path.join(dir, `${books.length}.json`);
  fs.writeFileSync(input, JSON.stringify(book));
  const outputs = {};
  for (const [variant, args] of Object.entries(VARIANTS)) {
    const output = path.join(dir, `${books.length}.${variant}.html`);
    const run = spawnSync(process.env.TAVREL_BIN,
      ['--ebook-convert', FAKE, ...args, '-o', output, input],
      { env: { PATH: process.env.PATH, TMPDIR: dir }, encoding: 'utf8', timeout: 120000 });
    assert.equal(run.status, 0, `tavrel ${args.join(' ')} failed on ${name}:\n${run.stderr}`);
    outputs[variant] = output;
  }
  books.push({ name, outputs });
}

// Calibre's quick-start guide in five more languages: the same book and stylesheet as the
// English one, whose MOBI and AZW3 are checked; their EPUBs are enough.
const EPUB_ONLY = new Set(['qs-deu', 'qs-fra', 'qs-ita', 'qs-swe', 'qs-tur']);

test.before(() => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-reader-'));
  if (key) {
    for (const [fmt, run] of Object.entries(record.runs)) {
      if (EPUB_ONLY.has(key) && fmt !== 'epub') continue;
      assert.ok(run.htmlz, `the corpus run of ${key} from ${fmt} kept no HTMLZ`);
      convert(`${key} from ${fmt}`, { htmlz: run.htmlz });
    }
  } else {
    for (const [name, book] of Object.entries(FIXTURES)) convert(name, book);
  }
});
test.after(() => dir && fs.rmSync(dir, { recursive: true, force: true }));

// Runs in the page: the lowest contrast between the text of an element (one with a text node
// of its own that is rendered) and the background it stands on, with the worst few.
function textContrast() {
  const parse = (text) => {
    const m = /rgba?\(([\d.]+),? ([\d.]+),? ([\d.]+)(?:(?:,| \/) ([\d.]+))?\)/.exec(text);
    return m ? [+m[1] / 255, +m[2] / 255, +m[3] / 255, m[4] === undefined ? 1 : +m[4]] : null;
  };
  const over = (top, below) => top.slice(0, 3).map((c, i) => c * top[3] + below[i] * (1 - top[3]))
    .concat(1);
  const luminance = (c) => {
    const lin = c.slice(0, 3).map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  };
  const ratio = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)];
    return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
  };
  const background = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c && c[3] > 0) layers.push(c);
      if (c && c[3] >= 1) break;
    }
    let shown = [1, 1, 1, 1];
    for (const layer of layers.reverse()) shown = over(layer, shown);
    return shown;
  };
  const results = [];
  for (const el of document.body.querySelectorAll('*')) {
    const own = Array.from(el.childNodes).some((n) => n.nodeType === Node.TEXT_NODE &&
      n.data.trim() !== '');
    if (!own || el.getClientRects().length === 0) continue;
    const style = getComputedStyle(el);
    if (style.visibility !== 'visible') continue;
    const bg = background(el);
    const fg = parse(style.color);
    results.push({ tag: el.tagName, cls: el.className, color: style.color,
      contrast: ratio(over(fg, bg), bg) });
  }
  results.sort((a, b) => a.contrast - b.contrast);
  const bodyText = parse(getComputedStyle(document.body).color);
  return {
    count: results.length,
    min: results.length ? results[0].contrast : null,
    worst: results.slice(0, 3),
    body: ratio(bodyText, background(document.body)),
    bodyBackground: getComputedStyle(document.body).backgroundColor,
    images: Array.from(document.images, (i) => getComputedStyle(i).filter + getComputedStyle(i).opacity),
  };
}

// A column background of the dark page: the page's own, or a book's turned dark.
function isDark(color) {
  const m = /^rgb\((\d+), (\d+), (\d+)\)$/.exec(color);
  return m !== null && [m[1], m[2], m[3]].every((c) => +c <= 40);
}

function overflow() {
  return { scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth };
}

test('the reader options in Chromium', async (t) => {
  if (reason) return t.skip(reason);
  const browser = await h.launch({ width: 1280, height: 900 });
  const phone = { viewport: { width: 390, height: 844 } };
  try {
    for (const book of books) {
      const url = (variant) => h.pathToFileURL(book.outputs[variant]).href;

      await t.test(`${book.name}: dark text reads at 4.5:1 or more, images untouched`, async (tt) => {
        const { page, seen } = await h.open(browser.context, url('dark'));
        const got = await page.evaluate(textContrast);
        await page.close();
        assert.deepEqual(seen.violations, []);
        assert.ok(isDark(got.bodyBackground), got.bodyBackground);
        assert.ok(got.count > 0, 'no text found');
        assert.ok(got.min >= 4.5, `lowest contrast ${got.min}: ${JSON.stringify(got.worst)}`);
        assert.ok(got.images.every((s) => s === 'none1'), JSON.stringify(got.images));
        tt.diagnostic(`dark: ${got.count} text elements, lowest contrast ${got.min.toFixed(2)}:1, ` +
          `body ${got.body.toFixed(2)}:1`);
      });

      await t.test(`${book.name}: auto follows the emulated colour scheme`, async (tt) => {
        const { page } = await h.open(browser.context, url('auto'));
        await page.emulateMedia({ colorScheme: 'dark' });
        const dark = await page.evaluate(textContrast);
        await page.emulateMedia({ colorScheme: 'light' });
        const light = await page.evaluate(textContrast);
        await page.close();
        const plain = await h.open(browser.context, url('plain'));
        const asBefore = await plain.page.evaluate(textContrast);
        await plain.page.close();
        assert.ok(isDark(dark.bodyBackground), dark.bodyBackground);
        assert.ok(dark.min >= 4.5, `lowest contrast ${dark.min}: ${JSON.stringify(dark.worst)}`);
        assert.deepEqual(light, asBefore);
        tt.diagnostic(`auto: dark lowest ${dark.min.toFixed(2)}:1, light as without the option ` +
          `(lowest ${light.min.toFixed(2)}:1)`);
      });

      await t.test(`${book.name}: nothing wider than a 390 px phone`, async (tt) => {
        const before = await h.open(browser.context, url('plain'), phone);
        const without = await before.page.evaluate(overflow);
        await before.page.close();
        const after = await h.open(browser.context, url('fit'), phone);
        const fitted = await after.page.evaluate(overflow);
        await after.page.close();
        if (OVERFLOW_FIXTURES.includes(book.name) && book.name !== 'floated margin numbers') {
          assert.ok(without.scrollWidth > without.innerWidth,
            `the fixture does not overflow: ${JSON.stringify(without)}`);
        }
        assert.ok(fitted.scrollWidth <= fitted.innerWidth, JSON.stringify(fitted));
        tt.diagnostic(`390 px: scrollWidth ${without.scrollWidth} without the option, ` +
          `${fitted.scrollWidth} with it`);
      });
    }

    if (!key) {
      await t.test('floated margin numbers stay on one line', async () => {
        const heights = {};
        for (const variant of ['plain', 'fit']) {
          const book = books.find((b) => b.name === 'floated margin numbers');
          const { page } = await h.open(browser.context, h.pathToFileURL(book.outputs[variant]).href,
            phone);
          heights[variant] = await page.evaluate(() => Array.from(document.querySelectorAll('.num'),
            (n) => n.getClientRects()[0].height / parseFloat(getComputedStyle(n).lineHeight)));
          await page.close();
        }
        assert.ok(heights.plain.every((lines) => lines > 2), `stacked: ${heights.plain}`);
        assert.ok(heights.fit.every((lines) => lines < 1.5), `not one line: ${heights.fit}`);
      });
    }
  } finally {
    await browser.close();
  }
});
