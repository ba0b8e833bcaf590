// Markup with a handler, carried by every outside text that tavrel writes into its header
// comment (file name, metadata.opf, font stacks, Calibre's streams, member names) or into its
// <style> element (the book's font names), stays text in Chromium: the header comment ends
// only at its own end, the <style> element only at its own end tag, no element of those texts
// reaches the DOM and no handler runs. The books come from make_injection_books.py; the real
// Calibre converts those whose vector it keeps, the ebook-convert test double the others.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const FAKE = h.FAKE_EBOOK_CONVERT;


const reason = h.unavailable({});
let browser;
let dir;
let cases = [];
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-injection-'));
  const made = spawnSync('python3', [path.join(__dirname, 'make_injection_books.py'), dir],
    { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  cases = JSON.parse(made.stdout);
  const calibre = h.hasCalibre();
  for (const c of cases) {
    const useFake = c.via === 'fake' || !calibre;
    c.input = useFake && c.fallback ? c.fallback : c.input;
    c.output = path.join(dir, `${cases.indexOf(c)}.html`);
    const args = [...(useFake ? ['--ebook-convert', FAKE] : []), '-o', c.output, c.input];
    c.run = spawnSync(process.env.TAVREL_BIN, args,
      { env: { PATH: process.env.PATH, TMPDIR: dir }, encoding: 'utf8', timeout: 240000 });
    c.converter = useFake ? 'the test double' : 'Calibre';
  }
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// What the page holds once it has loaded: the load event waits for every image of the
// document, so an injected image has failed and run its handler by then.
function inspect(look) {
  // The charset declaration first in the head, the header comment right after it.
  const charset = document.head.firstChild;
  const comment = charset?.nextSibling;
  const styles = Array.from(document.querySelectorAll('style'));
  return {
    title: document.title,
    injected: Array.from(document.querySelectorAll('[onerror], img[src="x"]'), (e) => e.outerHTML),
    commentIsFirst: charset?.matches?.('meta[charset="utf-8"]') === true &&
      comment?.nodeType === Node.COMMENT_NODE,
    commentHasAllSections: comment?.nodeType === Node.COMMENT_NODE &&
      comment.data.startsWith('\n\tebook converted to HTML with tavrel ') &&
      comment.data.includes('\n\n\tcalibre conversion log:\n'),
    afterComment: comment?.nextElementSibling?.getAttribute('http-equiv'),
    headerTextInBody: document.body.textContent.includes('breaking up') ||
      document.body.textContent.includes('calibre conversion log'),
    styleCount: styles.length,
    styleEndsAsWritten: styles.length === 1 && styles[0].textContent.trimEnd().endsWith('}'),
    look: Object.fromEntries(Object.entries(look).map(([selector, properties]) => {
      const style = getComputedStyle(document.querySelector(selector));
      return [selector, Object.fromEntries(Object.keys(properties).map((p) => [p, style[p]]))];
    })),
  };
}

test('no outside text ends the header comment or the style element, no handler runs',
  async (t) => {
    if (reason) return t.skip(reason);
    for (const c of cases) {
      await t.test(`${c.name} (${c.converter})`, async () => {
        assert.equal(c.run.status, 0, `tavrel failed on ${c.input}:\n${c.run.stderr}`);
        const url = h.pathToFileURL(c.output).href;
        // Opened up to its load event, with no further wait.
        const { page, seen } = await h.open(browser.context, url);
        const got = await page.evaluate(inspect, c.look);
        await page.close();

        assert.equal(got.title, 'Safe');
        assert.deepEqual(got.injected, []);
        assert.ok(got.commentIsFirst && got.commentHasAllSections, 'the header comment is cut');
        assert.equal(got.afterComment, 'Content-Security-Policy');
        assert.equal(got.headerTextInBody, false);
        assert.equal(got.styleCount, 1);
        assert.ok(got.styleEndsAsWritten, 'the <style> element is cut');
        assert.deepEqual(seen.pageErrors, []);
        // The book's rules mean what they meant: the declaration after a replaced font stack
        // (whose old text, with its "*/", stands in a comment) and a font name with "</style".
        assert.deepEqual(got.look, c.look);
      });
    }
  });
