// The corpus outputs (and each book again with --enhanced) under the W3C's validator
// (vnu-jar, run with Java) and the accessibility checker axe-core in Chromium: no error that
// tavrel's own markup causes (an error of the output that Calibre's index.html does not have
// already), no page without a language, and no accessibility violation inside what tavrel
// adds (the cover, the skip anchor, the contents, the reading layer of --enhanced).
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const FAKE = h.FAKE_EBOOK_CONVERT;
const OURS = 'img.tavrel-cover, #tavrel-skip-cover, nav.tavrel-toc, tavrel-reader';
// What tavrel writes outside those: the <html> start tag's language and direction, and the
// meta elements at the top of the head. A rule about the whole document (one main landmark,
// a first-level heading) is about the book, and so is "region" (content outside landmarks),
// which flags the cover as it flags every page of a book that has an aside but no <main>.
const OUR_DOCUMENT_RULES = ['html-has-lang', 'html-lang-valid', 'html-xml-lang-mismatch',
  'valid-lang', 'meta-viewport', 'meta-viewport-large', 'meta-refresh'];

function javaReason() {
  if (spawnSync('java', ['-version']).status !== 0) return 'java is not on PATH (default-jre-headless)';
  try {
    require.resolve('vnu-jar');
    require.resolve('axe-core');
  } catch {
    return 'vnu-jar or axe-core is not installed (npm ci in tests/browser)';
  }
  return null;
}

let dir;
let browser;
const pages = []; // { name, output, index }: an output and the index.html it came from
const reason = h.unavailable(h.manifest('qs-eng')) || javaReason();

test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-validators-'));
  for (const key of h.keys()) {
    const record = h.manifest(key);
    if (!record || record.skipped) continue;
    for (const [fmt, run] of Object.entries(record.runs)) {
      if (!run.htmlz || run.returncode !== 0) continue;
      const index = path.join(dir, `${key}.${fmt}.index.html`);
      const unzip = spawnSync('unzip', ['-p', run.htmlz, 'index.html'], { maxBuffer: 1 << 28 });
      assert.equal(unzip.status, 0, String(unzip.stderr));
      fs.writeFileSync(index, unzip.stdout);
      pages.push({ name: `${key} from ${fmt}`, output: run.output, index });
      if (fmt !== 'epub') continue;
      // The book itself, carrying what the test double is to do (copy the HTMLZ that Calibre
      // made), so that its language, its navigation and its fonts are there to be read.
      const recipes = fs.mkdtempSync(path.join(dir, 'recipe-'));
      fs.writeFileSync(path.join(recipes, 'tavrel-recipe.json'),
        JSON.stringify({ htmlz: run.htmlz }));
      const recipe = path.join(dir, `${key}.epub`);
      fs.copyFileSync(run.input, recipe);
      const zip = spawnSync('zip', ['-q', '-j', recipe, path.join(recipes, 'tavrel-recipe.json')]);
      assert.equal(zip.status, 0, String(zip.stderr));
      const output = path.join(dir, `${key}.enhanced.html`);
      const made = spawnSync(process.env.TAVREL_BIN,
        ['--ebook-convert', FAKE, '--enhanced', '-o', output, recipe],
        { env: { PATH: process.env.PATH, TMPDIR: dir }, encoding: 'utf8' });
      assert.equal(made.status, 0, made.stderr);
      pages.push({ name: `${key} with --enhanced`, output, index });
    }
  }
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('the validator finds no error that tavrel causes', { skip: reason || false }, (t) => {
  const files = [...new Set(pages.flatMap((p) => [p.output, p.index]))];
  const jar = path.join(path.dirname(require.resolve('vnu-jar')), 'build', 'dist', 'vnu.jar');
  const run = spawnSync('java', ['-jar', jar, '--errors-only', '--format', 'json', ...files],
    { encoding: 'utf8', maxBuffer: 1 << 28, timeout: 240000 });
  const messages = JSON.parse(run.stderr).messages;
  const errorsOf = (file) => {
    const url = h.pathToFileURL(file).href;
    return messages.filter((m) => m.url === url && m.type === 'error').map((m) => m.message);
  };
  let checked = 0;
  for (const page of pages) {
    const calibre = new Set(errorsOf(page.index));
    const ours = errorsOf(page.output).filter((m) => !calibre.has(m));
    assert.deepEqual(ours, [], page.name);
    checked++;
  }
  t.diagnostic(`${checked} pages validated`);
  assert.ok(checked >= 20, `${checked} pages`);
});

test('axe-core finds every page with a language and nothing wrong in tavrel\'s markup',
  { skip: reason || false }, async () => {
    const axe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    for (const page of pages) {
      const { page: tab } = await h.open(browser.context, h.pathToFileURL(page.output).href);
      // Evaluated by the browser's debugger, as an element the page's policy would refuse it.
      await tab.evaluate(axe);
      const found = await tab.evaluate(async ([ours, documentRules]) => {
        const result = await window.axe.run(document, {
          runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'],
        });
        return result.violations.map((v) => ({
          id: v.id,
          ours: v.nodes.filter((n) => {
            // A node in a shadow tree is named by its host's selector, then its own.
            const first = Array.isArray(n.target[0]) ? n.target[0][0] : n.target[0];
            const el = document.querySelector(first);
            if (!el) return false;
            if (el.closest(ours)) return v.id !== 'region';
            return documentRules.includes(v.id) &&
              (el === document.documentElement || el.closest('head') !== null);
          }).map((n) => n.html.slice(0, 120)),
        }));
      }, [OURS, OUR_DOCUMENT_RULES]);
      const context = `${page.name}: ${JSON.stringify(found)}`;
      assert.ok(!found.some((v) => v.id === 'html-has-lang'), context);
      assert.deepEqual(found.filter((v) => v.ours.length > 0), [], context);
      await tab.close();
    }
  });
