// --toc on small books that tests/e2e/test_toc.py makes, converted over the ebook-convert
// test double and opened in Chromium: a navigation most of whose entries lead nowhere gives
// way to the book's headings, whose links all lead to them; the list's label is in the
// book's language (English, marked so, where the program does not know the word) and names
// the nav; and the list adds no heading, so that axe-core finds the book's heading order as
// the book has it.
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
const outputs = {};
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-contents-'));
  // broken: a German book whose navigation leads nowhere but once; deep: a book of an
  // unknown language whose first heading is an h4.
  const made = spawnSync('python3', ['-c', [
    'import pathlib, sys',
    'from support.recipes import write_recipe_book',
    'from test_toc import CONTAINER, OPF, NAV_ITEM, XHTML, PAGES, MERGED',
    'tmp = pathlib.Path(sys.argv[1])',
    'nav = XHTML.format(\'<nav xmlns:epub="http://www.idpf.org/2007/ops" epub:type="toc"><ol>\'',
    '    + \'<li><a href="text/one.xhtml#c1">Chapter One</a></li>\'',
    '    + "".join(f\'<li><a href="text/gone{n}.xhtml">Gone {n}</a></li>\' for n in range(9))',
    '    + "</ol></nav>")',
    'members = {"index.html": MERGED, "style.css": "", "metadata.opf": "<package/>"}',
    'write_recipe_book(tmp / "broken.epub", {"META-INF/container.xml": CONTAINER,',
    '    "OEBPS/content.opf": OPF.format(nav=NAV_ITEM, language="de"), "OEBPS/nav.xhtml": nav,',
    '    **PAGES}, members)',
    'deep = ("<html><head><title>T</title></head><body><h4>Part</h4><p>x</p><h5>Scene</h5>"',
    '    "<p>y</p><h3>Chapter</h3><p>z</p></body></html>")',
    'write_recipe_book(tmp / "deep.epub", {"readme.txt": "no EPUB"},',
    '    {"index.html": deep, "style.css": "", "metadata.opf": "<package/>"})',
  ].join('\n'), dir], { cwd: E2E, encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  for (const name of ['broken', 'deep']) {
    outputs[name] = path.join(dir, `${name}.html`);
    h.convert(['--ebook-convert', h.FAKE_EBOOK_CONVERT,
      '--toc', '-o', outputs[name], path.join(dir, `${name}.epub`)], dir);
  }
  browser = await h.launch({ width: 1000, height: 800 });
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// In the page: the nav's accessible name (by its aria-labelledby), the label's language as
// the page computes it, and each link with what it leads to.
async function contents(page) {
  return page.evaluate(() => {
    const nav = document.querySelector('nav.tavrel-toc');
    const label = document.getElementById(nav.getAttribute('aria-labelledby'));
    return {
      name: label.textContent,
      labelIsSummary: label.tagName === 'SUMMARY' && nav.contains(label),
      lang: label.closest('[lang]')?.getAttribute('lang') ?? null,
      headingsInNav: nav.querySelectorAll('h1, h2, h3, h4, h5, h6').length,
      links: Array.from(nav.querySelectorAll('a'), (a) => {
        const target = document.getElementById(decodeURIComponent(new URL(a.href).hash.slice(1)));
        return { text: a.textContent, target: target && target.tagName };
      }),
    };
  });
}

test('a navigation that leads nowhere gives way to the headings, labelled in German',
  { skip: reason || false }, async () => {
    const { page, seen } = await h.open(browser.context, h.pathToFileURL(outputs.broken).href);
    const got = await contents(page);
    assert.deepEqual(got.links, [
      { text: 'The Book', target: 'H1' }, { text: 'Chapter One', target: 'H1' },
      { text: 'Two', target: 'H2' },
    ]);
    assert.equal(got.name, 'Inhalt');
    assert.ok(got.labelIsSummary);
    assert.equal(got.lang, 'de');
    assert.ok(await page.getByRole('navigation', { name: 'Inhalt' }).isVisible());
    // The label shows as large as a heading would.
    const size = await page.locator('nav.tavrel-toc summary').evaluate((s) =>
      parseFloat(getComputedStyle(s).fontSize) / parseFloat(getComputedStyle(document.body).fontSize));
    assert.equal(size, 1.5);
    assert.deepEqual(seen.violations, []);
    await page.close();
  });

test('the list adds no heading: the book\'s heading order stays its own',
  { skip: reason || false }, async () => {
    const axe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    const { page } = await h.open(browser.context, h.pathToFileURL(outputs.deep).href);
    const got = await contents(page);
    assert.deepEqual(got.links.map((l) => l.text), ['Chapter']);
    assert.equal(got.name, 'Contents');
    assert.equal(got.lang, 'en');
    assert.equal(got.headingsInNav, 0);
    // Evaluated by the browser's debugger, as an element the page's policy would refuse it.
    await page.evaluate(axe);
    const violations = await page.evaluate(async () => {
      const result = await window.axe.run(document, {
        runOnly: ['heading-order', 'landmark-unique', 'aria-allowed-attr', 'valid-lang'],
      });
      return result.violations.map((v) => ({ id: v.id, nodes: v.nodes.map((n) => n.html) }));
    });
    assert.deepEqual(violations, []);
    await page.close();
  });
