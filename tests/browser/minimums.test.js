// The reader's minimum font size and line height over the book's own, in Chromium: a
// book whose sizes come with a priority, as keywords, as values max() cannot take, with a
// comment that runs over two lines, and line heights of every kind (numbers, lengths,
// percentages), converted with the ebook-convert test double under minimums of every kind.
// Every element computes a size of at least the minimum and at least its own, and the rules
// after the comment still apply.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const FAKE = h.FAKE_EBOOK_CONVERT;
const reason = h.unavailable({});
const OPF = '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">' +
  '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T</dc:title></metadata>' +
  '</package>';
const LINK = '<link href="style.css" rel="stylesheet" type="text/css" />';

// Each class: its declarations as Calibre writes them (one a line, four spaces).
const RULES = {
  important: 'font-size: 2em !important',
  'x-large': 'font-size: x-large',
  'xx-small': 'font-size: xx-small',
  small: 'font-size: small',
  large: 'font-size: large',
  xxxlarge: 'font-size: xxx-large',
  webkit: 'font-size: -webkit-xxx-large',
  larger: 'font-size: larger',
  inherit: 'font-size: inherit',
  tall: 'line-height: 2 !important',
  normal: 'line-height: normal',
  commented: 'font-size: 1.5em /* the title,\n    set larger */;\n    color: rgb(0, 0, 255)',
  after: 'color: rgb(0, 128, 0)',
  // Line heights of each kind, high and low, on text of several sizes.
  'lh-number': 'line-height: 2.5',
  'lh-number-low': 'font-size: 2em;\n    line-height: 1.1',
  'lh-em': 'font-size: 25px;\n    line-height: 1.5em',
  'lh-em-low': 'line-height: 1em',
  'lh-percent': 'font-size: 1.25em;\n    line-height: 133%',
  'lh-percent-high': 'line-height: 250%',
  'lh-px': 'line-height: 40px',
  'lh-px-low': 'font-size: 2em;\n    line-height: 10px',
  'lh-calc': 'line-height: calc(1em + 20px)',
  'lh-calc-number': 'line-height: calc(2 * 1.5)',
  'lh-important': 'line-height: 1.8em !important',
};
const CSS = Object.entries(RULES).map(([name, body]) => `.${name} {\n    ${body}\n}\n`).join('');
const BODY = Object.keys(RULES).map((name) => `<p class="${name}">${name} text</p>`).join('');

// Each conversion: its options, its minimum font size, and its minimum line height as the
// line height it gives text of `fontSize` pixels that sets a line height of its own, and
// text that inherits the body's.
const number = (fontSize) => 1.53333333 * fontSize;
const MINIMUMS = {
  default: { args: [], font: 13, line: number, inherited: number },
  'large minimum': { args: ['--min-font-size', '20px'], font: 20, line: number, inherited: number },
  'length line height': { args: ['--min-line-height', '24px'], font: 13, line: () => 24,
    inherited: () => 24 },
  'em line height': { args: ['--min-line-height', '1.6em'], font: 13,
    line: (fontSize) => 1.6 * fontSize, inherited: () => 24 },
  'percentage line height': { args: ['--min-line-height', '150%'], font: 13,
    line: (fontSize) => 1.5 * fontSize, inherited: () => 22.5 },
};

let dir;
const outputs = {};
let browser;
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-minimums-'));
  const book = path.join(dir, 'book.json');
  fs.writeFileSync(book, JSON.stringify({
    members: {
      'index.html': `<html><head><title>T</title>${LINK}</head><body>${BODY}</body></html>`,
      'style.css': CSS,
      'metadata.opf': OPF,
    },
  }));
  for (const [name, { args }] of Object.entries(MINIMUMS)) {
    const output = path.join(dir, `${name}.html`);
    h.convert(['--ebook-convert', FAKE, ...args, '-o', output, book], dir);
    outputs[name] = output;
  }
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// In the page: each paragraph's computed font size, line height and colour, and the sizes
// the book's own rules give, measured in a bare page with the book's stylesheet alone over
// the base stylesheet's body size.
async function measure(page, css) {
  return page.evaluate((bookCss) => {
    const of = (doc) => Object.fromEntries([...doc.querySelectorAll('p')].map((p) => {
      const s = getComputedStyle(p);
      return [p.className, {
        fontSize: parseFloat(s.fontSize),
        lineHeight: s.lineHeight === 'normal' ? 1.2 * parseFloat(s.fontSize) :
          parseFloat(s.lineHeight),
        color: s.color,
      }];
    }));
    const bare = document.createElement('iframe');
    document.body.append(bare);
    bare.contentDocument.open();
    bare.contentDocument.write(`<style>body { font-size: 15px }\n${bookCss}</style>` +
      document.body.innerHTML);
    bare.contentDocument.close();
    const own = of(bare.contentDocument);
    bare.remove();
    return { shown: of(document), own };
  }, css);
}

for (const [name, minimums] of Object.entries(MINIMUMS)) {
  test(`sizes are at least the minimum and the book's own (${name})`, { skip: reason }, async () => {
    const { page } = await h.open(browser.context, h.pathToFileURL(outputs[name]).href);
    const { shown, own } = await measure(page, CSS);
    const minimum = minimums.font;
    for (const [cls, got] of Object.entries(shown)) {
      if (cls === '') continue;
      // What sets a size of its own is raised to the minimum; the rest has the body's.
      if (/font-size: (?!inherit)/.test(RULES[cls])) {
        assert.ok(got.fontSize >= minimum - 0.01, `${cls}: font size ${got.fontSize}px`);
      }
      assert.ok(got.fontSize >= own[cls].fontSize - 0.01,
        `${cls}: font size ${got.fontSize}px under the book's own ${own[cls].fontSize}px`);
      // A line height of the book's own is at least the minimum for its text and at least
      // what the book gave it; the rest inherit the body's.
      if (/line-height/.test(RULES[cls])) {
        const lineMinimum = minimums.line(got.fontSize);
        assert.ok(got.lineHeight >= lineMinimum - 0.5,
          `${cls}: line height ${got.lineHeight}px under the minimum ${lineMinimum}px`);
        assert.ok(got.lineHeight >= own[cls].lineHeight - 0.5,
          `${cls}: line height ${got.lineHeight}px under the book's own ${own[cls].lineHeight}px`);
      } else {
        assert.ok(got.lineHeight >= minimums.inherited(got.fontSize) - 0.5,
          `${cls}: line height ${got.lineHeight}px for ${got.fontSize}px`);
      }
    }
    // The priority and the keywords are no longer lost: 2em of the body's 15px, the
    // browsers' own sizes for the keywords over the reader's medium size of 16px, the one
    // max() cannot take as the browser has it, and line heights of 2.
    assert.equal(shown.important.fontSize, 30);
    assert.equal(shown['x-large'].fontSize, Math.max(24, minimum));
    assert.equal(shown.small.fontSize, Math.max(13, minimum));
    assert.equal(shown.large.fontSize, Math.max(18, minimum));
    assert.equal(shown.xxxlarge.fontSize, 48);
    assert.equal(shown.webkit.fontSize, 48);
    assert.equal(shown.tall.lineHeight, 2 * shown.tall.fontSize);
    // The comment that ran over two lines: its rule and every rule after it apply.
    assert.equal(shown.commented.fontSize, Math.max(22.5, minimum));
    assert.equal(shown.commented.color, 'rgb(0, 0, 255)');
    assert.equal(shown.after.color, 'rgb(0, 128, 0)');
    await page.close();
  });
}
