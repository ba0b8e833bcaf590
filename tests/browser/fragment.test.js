// A link with a text fragment (#:~:text=) to a phrase of a late chapter scrolls that phrase
// into view: Chromium does it natively, and the polyfill that tavrel embeds by default must
// neither get in its way nor load anything.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const books = ['voyage', 'garden', 'guide', 'plain'];

let browser;
const reason = h.unavailable(h.manifest(books[0]));
test.before(async () => {
  if (!reason) browser = await h.launch();
});
test.after(async () => browser && browser.close());

for (const key of books) {
  test(`a text-fragment link opens ${key} at its late phrase`, async (t) => {
    const record = h.manifest(key);
    const why = h.unavailable(record);
    if (why) return t.skip(why);
    const run = record.runs.epub;
    assert.equal(run.returncode, 0, run.stderr);
    const target = `${h.pathToFileURL(run.output).href}#:~:text=${encodeURIComponent(record.phrase)}`;

    // A page with the link, so that the navigation comes from a click, as a reader's would.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-fragment-'));
    const start = path.join(dir, 'links.html');
    fs.writeFileSync(start, `<!DOCTYPE html><a id="go" href="${target}">read on</a>`);
    const { page } = await h.open(browser.context, h.pathToFileURL(start).href);
    await Promise.all([page.waitForURL((u) => u.href.startsWith(target.split('#')[0])),
      page.click('#go')]);
    await page.waitForLoadState('load');

    const phrase = record.phrase;
    const where = await page.waitForFunction((text) => {
      const el = document.evaluate(`//*[contains(text(), "${text}")]`, document, null,
        XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
      if (!el) return null;
      const r = el.getBoundingClientRect();
      const inView = r.top >= 0 && r.bottom <= window.innerHeight && r.height > 0;
      return inView ? { top: r.top, scrollY: window.scrollY, height: document.body.scrollHeight }
        : null;
    }, phrase, { timeout: 5000 }).then((handle) => handle.jsonValue(), () => null);
    const state = await page.evaluate(() => ({ scrollY: window.scrollY, url: location.href }));
    assert.ok(where, `the phrase is not in view after the link: ${JSON.stringify(state)}`);
    // The phrase lies far down the book, so it can only be in view because the page scrolled.
    assert.ok(where.scrollY > 900, `the page did not scroll: ${JSON.stringify(where)}`);
    t.diagnostic(`scrolled to ${where.scrollY} of ${where.height}; phrase at ${where.top}px`);
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
}
