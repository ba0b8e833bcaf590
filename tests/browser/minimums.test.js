// The reader's minimum font size and line height over the book's own, in Chromium: a
// book whose sizes come with a priority, as keywords, and with a comment that runs over
// two lines, converted with the ebook-convert test double. Every element computes a size of
// at least the minimum and at least its own, and the rules after the comment still apply.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const FAKE = path.resolve(__dirname, '..', 'support', 'fake_ebook_convert.py');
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
  larger: 'font-size: larger',
  inherit: 'font-size: inherit',
  tall: 'line-height: 2 !important',
  normal: 'line-height: normal',
  commented: 'font-size: 1.5em /* the title,\n    set larger */;\n    color: rgb(0, 0, 255)',
  after: 'color: rgb(0, 128, 0)',
};
const CSS = Object.entries(RULES).map(([name, body]) => `.${name} {\n    ${body}\n}\n`).join('');
const BODY = Object.keys(RULES).map((name) => `<p class="${name}">${name} text</p>`).join('');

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
  for (const [name, args] of [['default', []], ['large minimum', ['--min-font-size', '20px']]]) {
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

for (const name of ['default', 'large minimum']) {
  test(`sizes are at least the minimum and the book's own (${name})`, { skip: reason }, async () => {
    const { page } = await h.open(browser.context, h.pathToFileURL(outputs[name]).href);
    const { shown, own } = await measure(page, CSS);
    const minimum = name === 'default' ? 13 : 20;
    const minLineHeight = 1.53333333;
    for (const [cls, got] of Object.entries(shown)) {
      if (cls === '') continue;
      // What sets a size of its own is raised to the minimum; the rest has the body's.
      if (/font-size: (?!inherit)/.test(RULES[cls])) {
        assert.ok(got.fontSize >= minimum - 0.01, `${cls}: font size ${got.fontSize}px`);
      }
      assert.ok(got.fontSize >= own[cls].fontSize - 0.01,
        `${cls}: font size ${got.fontSize}px under the book's own ${own[cls].fontSize}px`);
      assert.ok(got.lineHeight >= minLineHeight * got.fontSize - 0.5,
        `${cls}: line height ${got.lineHeight}px for ${got.fontSize}px`);
    }
    // The priority and the keyword are no longer lost: 2em of the body's 15px, 1.5 of the
    // reader's medium size, and line heights of 2.
    assert.equal(shown.important.fontSize, 30);
    assert.equal(shown['x-large'].fontSize, Math.max(24, minimum));
    assert.equal(shown.tall.lineHeight, 2 * shown.tall.fontSize);
    // The comment that ran over two lines: its rule and every rule after it apply.
    assert.equal(shown.commented.fontSize, Math.max(22.5, minimum));
    assert.equal(shown.commented.color, 'rgb(0, 0, 255)');
    assert.equal(shown.after.color, 'rgb(0, 128, 0)');
    await page.close();
  });
}
