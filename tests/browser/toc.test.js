// --toc on corpus books converted by the real Calibre: the list has a visible label and
// folds away; its entries are the book's own (the navigation document of the EPUB 3 garden,
// the NCX of the quick-start guide), without a title page's byline; every link scrolls its
// target to the top of the view (or as far as the page can scroll) and names it in the
// address, and the page stays self-contained and quiet.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

// The entries each book's own navigation gives, as far as the test looks.
const books = {
  voyage: { first: ['Front', 'Chapter 1'] },
  garden: { first: ['Chapter 1', 'Chapter 2', 'Chapter 3', 'Chapter 4', 'Chapter 5'] },
  'qs-eng': { first: ['Calibre Quick Start Guide', 'Table of Contents', 'Introduction'] },
};

let browser;
let dir;
const reason = h.unavailable(h.manifest('voyage'));
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-toc-'));
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

for (const [key, want] of Object.entries(books)) {
  test(`every contents link of ${key} scrolls to its heading`, async (t) => {
    const record = h.manifest(key);
    const why = h.unavailable(record);
    if (why) return t.skip(why);
    const output = path.join(dir, `${key}.html`);
    const run = spawnSync(process.env.TAVREL_BIN, ['--toc', '-o', output, record.runs.epub.input],
      { env: { PATH: process.env.PATH, TMPDIR: dir }, encoding: 'utf8', timeout: 240000 });
    assert.equal(run.status, 0, run.stderr);

    const url = h.pathToFileURL(output).href;
    const { page, seen } = await h.open(browser.context, url);
    const links = await page.evaluate(() => {
      const nav = document.querySelector('nav.tavrel-toc');
      return {
        afterSkipAnchor: nav?.previousElementSibling?.id,
        label: document.getElementById(nav?.getAttribute('aria-labelledby'))?.textContent,
        links: Array.from(nav?.querySelectorAll('a') ?? [], (a) => ({
          hash: new URL(a.href).hash, text: a.textContent,
        })),
      };
    });
    assert.equal(links.afterSkipAnchor, 'tavrel-skip-cover');
    assert.equal(links.label, 'Contents');
    assert.ok(links.links.length >= 5, `too few links: ${JSON.stringify(links.links)}`);
    const texts = links.links.map((l) => l.text.replace(/\s+/g, ' ').trim());
    assert.deepEqual(texts.slice(0, want.first.length), want.first);
    assert.ok(!texts.some((text) => /^(By|Von):|Edition$/.test(text)), JSON.stringify(texts));

    // A label that shows, and a list that folds away and back.
    const label = page.locator('nav.tavrel-toc summary');
    assert.equal(await label.textContent(), 'Contents');
    assert.ok(await label.isVisible());
    const first = page.locator('nav.tavrel-toc a').first();
    assert.ok(await first.isVisible());
    await page.locator('nav.tavrel-toc summary').click();
    await page.waitForFunction(() => !document.querySelector('nav.tavrel-toc details').open);
    assert.equal(await first.isVisible(), false);
    await page.locator('nav.tavrel-toc summary').click();
    await page.waitForFunction(() => document.querySelector('nav.tavrel-toc details').open);

    const nav = page.locator('nav.tavrel-toc a');
    let scrolled = 0;
    for (let i = 0; i < links.links.length; i++) {
      const link = links.links[i];
      await nav.nth(i).click();
      await page.waitForFunction((hash) => location.hash === hash, link.hash, { timeout: 5000 });
      // Where the heading stands once the scroll has settled (two frames without a change).
      const where = await page.evaluate(async (hash) => {
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        let last = -1;
        while (last !== window.scrollY) {
          last = window.scrollY;
          await frame();
          await frame();
        }
        const target = document.getElementById(decodeURIComponent(hash.slice(1)));
        const r = target.getBoundingClientRect();
        const bottom = window.scrollY + window.innerHeight >=
          document.documentElement.scrollHeight - 1;
        return {
          tag: target.tagName, text: target.textContent.replace(/\s+/g, ' ').trim(),
          page: target.parentElement === document.body && target.tagName === 'DIV',
          top: r.top, scrollY: window.scrollY, bottom, innerHeight: window.innerHeight,
        };
      }, link.hash);
      const context = JSON.stringify({ link, where });
      // A heading, or a page of the book (one of the spine's documents, where an entry of
      // the book's own navigation leads).
      assert.ok(/^H[1-3]$/.test(where.tag) || where.page, context);
      assert.ok(link.text.replace(/\s+/g, ' ').trim().length > 0, context);
      // A heading near the end of the book can only come as far up as the page scrolls.
      if (where.bottom) {
        assert.ok(where.top >= -1 && where.top < where.innerHeight, context);
      } else {
        assert.ok(Math.abs(where.top) <= 1, context);
      }
      if (where.scrollY > 0) scrolled++;
    }
    assert.ok(scrolled >= links.links.length - 1, 'the links did not scroll the page');
    t.diagnostic(`${links.links.length} links, each brought its heading into view`);

    assert.deepEqual(seen.requests, [url]);
    assert.deepEqual(seen.violations, []);
    assert.deepEqual(seen.console, []);
    assert.deepEqual(seen.pageErrors, []);
    await page.close();
  });
}
