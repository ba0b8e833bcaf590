// Every output of one corpus book (env CORPUS_KEY), opened from file:// in Chromium: images
// decode, nothing leaves the file, the policy refuses nothing, and the layout is the one the
// base stylesheet promises.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');

const h = require('./harness');

const key = process.env.CORPUS_KEY;
const record = h.manifest(key);
const generated = ['voyage', 'garden', 'guide', 'plain'].includes(key);

const reason = h.unavailable(record);

let browser;
test.before(async () => {
  if (!reason) browser = await h.launch();
});
test.after(async () => browser && browser.close());

for (const fmt of ['epub', 'mobi', 'azw3']) {
  test(`${key} from ${fmt} shows in Chromium as a self-contained page`, async (t) => {
    if (reason) return t.skip(reason);
    const run = record.runs[fmt];
    assert.equal(run.returncode, 0, `tavrel failed on ${run.input}:\n${run.stderr}`);
    const url = h.pathToFileURL(run.output).href;
    const { page, seen } = await h.open(browser.context, url);

    await t.test('every image has decoded', async () => {
      const images = await page.evaluate(() => Array.from(document.images, (i) => ({
        src: i.getAttribute('src').slice(0, 40), complete: i.complete, width: i.naturalWidth,
      })));
      if (generated && key !== 'plain') assert.ok(images.length >= 4, 'too few images');
      for (const image of images) {
        assert.ok(image.src.startsWith('data:image/'), `not embedded: ${image.src}`);
        assert.ok(image.complete && image.width > 0, `did not decode: ${JSON.stringify(image)}`);
      }
    });

    await t.test('nothing but the file itself is requested', () => {
      assert.deepEqual(seen.requests, [url]);
      assert.deepEqual(seen.failed, []);
    });

    await t.test('the security policy refuses nothing and the console stays quiet', () => {
      assert.deepEqual(seen.violations, []);
      assert.deepEqual(seen.console, []);
      assert.deepEqual(seen.pageErrors, []);
    });

    await t.test('the column is 5in wide at most', async () => {
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).maxWidth), '480px');
    });

    await t.test('the cover is the first element of the body, centred', async (tt) => {
      if (!record.has_cover) {
        const first = await page.evaluate(() => document.body.firstElementChild?.id);
        assert.equal(first, 'tavrel-skip-cover');
        return;
      }
      const cover = await page.evaluate(() => {
        const img = document.body.firstElementChild;
        const body = getComputedStyle(document.body);
        const r = img.getBoundingClientRect();
        const b = document.body.getBoundingClientRect();
        const left = b.left + parseFloat(body.paddingLeft);
        const right = b.right - parseFloat(body.paddingRight);
        return {
          tag: img.tagName, className: img.className, next: img.nextElementSibling?.id,
          leftGap: r.left - left, rightGap: right - r.right, width: r.width,
        };
      });
      assert.equal(cover.tag, 'IMG');
      assert.equal(cover.className, 'tavrel-cover');
      assert.equal(cover.next, 'tavrel-skip-cover');
      assert.ok(cover.width > 0);
      assert.ok(cover.leftGap >= -0.5 && Math.abs(cover.leftGap - cover.rightGap) <= 1,
        `not centred: ${JSON.stringify(cover)}`);
      tt.diagnostic(`cover ${cover.width}px wide, gaps ${cover.leftGap} / ${cover.rightGap}`);
    });

    await t.test('tiny print is raised to the minimum font size', async (tt) => {
      if (!generated) return tt.skip('only the generated books carry a font-size: 0.5em');
      const sizes = await page.evaluate(() => {
        const el = document.evaluate('//*[contains(text(), "tiny print of the colophon")]',
          document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
        const computed = () => parseFloat(getComputedStyle(el).fontSize);
        const withMinimum = computed();
        // What the book alone asks for: take the first argument of every max(…, minimum).
        const undone = [];
        for (const sheet of document.styleSheets) {
          for (const rule of sheet.cssRules) {
            const v = rule.style?.getPropertyValue('font-size');
            const m = v && /^max\((.*), var\(--min-font-size\)\)$/.exec(v);
            if (m) {
              undone.push([rule, v]);
              rule.style.setProperty('font-size', m[1]);
            }
          }
        }
        const bookOnly = computed();
        for (const [rule, v] of undone) rule.style.setProperty('font-size', v);
        return { withMinimum, bookOnly };
      });
      assert.ok(sizes.withMinimum >= 13, `computed ${sizes.withMinimum}px`);
      if (fmt === 'epub') assert.ok(sizes.bookOnly < 13, `the book's own size ${sizes.bookOnly}px`);
      tt.diagnostic(`book ${sizes.bookOnly}px, shown ${sizes.withMinimum}px`);
    });
    await page.close();
  });
}
