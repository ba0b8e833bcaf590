// --fast-open on a long book (tests/corpus/make_epubs.py "longish": 60 chapters, some 30 000
// elements), converted by the real Calibre: in Chromium the blocks far from the screen are left
// for later, and what reaches the whole book still does: find-in-page, a #:~:text= link to the
// last paragraph, an #id link to the last chapter, the --toc links, and print media (where every
// block is laid out, as the whole book prints). How much sooner the load event comes is measured
// by bench/fast_open_load.js, on a book ten times as long.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const FAKE = h.FAKE_EBOOK_CONVERT;
const MAKE_EPUBS = path.resolve(__dirname, '..', 'corpus', 'make_epubs.py');
const LAST_PHRASE = 'finally rang the copper bell';

const reason = h.unavailable({}) || (h.hasCalibre() ? null : 'ebook-convert (Calibre) is not on PATH');

let browser;
let dir;
const outputs = {}; // plain, fast, fastToc

function tavrel(args) {
  const run = spawnSync(process.env.TAVREL_BIN, args,
    { env: { PATH: process.env.PATH, TMPDIR: dir }, encoding: 'utf8', timeout: 240000 });
  assert.equal(run.status, 0, `tavrel ${args.join(' ')}:\n${run.stderr}`);
}

test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-fast-open-'));
  const made = spawnSync('python3', [MAKE_EPUBS, dir, 'longish'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const book = made.stdout.trim();
  // One run of Calibre; the other outputs come from the HTMLZ it wrote.
  outputs.plain = path.join(dir, 'plain.html');
  tavrel(['--keep-temporary-htmlz', '-o', outputs.plain, book]);
  const folder = fs.readdirSync(dir).find((f) => f.startsWith('tavrel-'));
  const recipe = path.join(dir, 'long.json');
  fs.writeFileSync(recipe, JSON.stringify({ htmlz: path.join(dir, folder, 'book.htmlz') }));
  outputs.fast = path.join(dir, 'fast.html');
  tavrel(['--ebook-convert', FAKE, '--fast-open', '-o', outputs.fast, recipe]);
  outputs.fastToc = path.join(dir, 'fast-toc.html');
  tavrel(['--ebook-convert', FAKE, '--fast-open', '--toc', '-o', outputs.fastToc, recipe]);
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// Resolves once `selector`'s element lies in the view, the page's scroll settled.
async function inView(page, find) {
  await page.waitForFunction((source) => {
    // eslint-disable-next-line no-new-func
    const el = new Function(`return ${source}`)();
    if (!el) return false;
    const r = el.getBoundingClientRect();
    return r.height > 0 && r.top >= -1 && r.bottom <= innerHeight + 1;
  }, find, { timeout: 60000 });
}

test('the same book, its blocks far from the screen left for later', { skip: reason || false },
  async () => {
    const look = async (file) => {
      const page = await browser.context.newPage();
      await page.goto(h.pathToFileURL(file).href, { waitUntil: 'load', timeout: 240000 });
      const got = await page.evaluate(() => {
        // The book's pages, one block each: the body's children but what tavrel puts first.
        const blocks = Array.from(document.body.children).filter((b) =>
          !b.matches('img.tavrel-cover, #tavrel-skip-cover, nav.tavrel-toc'));
        return {
          elements: document.body.getElementsByTagName('*').length,
          text: document.body.textContent.length,
          deferred: blocks.filter((b) => getComputedStyle(b).contentVisibility === 'auto').length,
          blocks: blocks.length,
        };
      });
      await page.close();
      return got;
    };
    const plain = await look(outputs.plain);
    const fast = await look(outputs.fast);
    assert.ok(plain.elements >= 30000, `${plain.elements} elements`);
    assert.equal(plain.deferred, 0);
    assert.deepEqual([fast.elements, fast.text], [plain.elements, plain.text]);
    assert.ok(fast.blocks >= 60, `${fast.blocks} blocks`);
    assert.equal(fast.deferred, fast.blocks);
  });

test('find-in-page, a text link and an id link reach the end of the book', { skip: reason || false },
  async () => {
    const url = h.pathToFileURL(outputs.fast).href;
    const { page, seen } = await h.open(browser.context, url);
    // window.find goes through the browser's own find-in-page.
    assert.equal(await page.evaluate((phrase) => window.find(phrase), LAST_PHRASE), true);
    await inView(page, 'window.getSelection().anchorNode?.parentElement');

    await page.goto(`${url}#:~:text=${encodeURIComponent(LAST_PHRASE)}`);
    await inView(page, `Array.from(document.querySelectorAll('p')).findLast(
      (p) => p.textContent.includes(${JSON.stringify(LAST_PHRASE)}))`);

    const lastChapter = await page.evaluate(() => {
      const headings = document.querySelectorAll('h2');
      return headings[headings.length - 1].closest('[id]').id;
    });
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.evaluate((id) => { location.hash = id; }, lastChapter);
    await inView(page, `document.getElementById(${JSON.stringify(lastChapter)})`);
    assert.deepEqual(seen.violations, []);
    assert.deepEqual(seen.pageErrors, []);
    await page.close();
  });

test('the contents links reach every chapter', { skip: reason || false }, async () => {
  const url = h.pathToFileURL(outputs.fastToc).href;
  const { page } = await h.open(browser.context, url);
  const hashes = await page.evaluate(() => Array.from(
    document.querySelectorAll('nav.tavrel-toc a'), (a) => new URL(a.href).hash));
  assert.ok(hashes.length >= 60, `${hashes.length} links`);
  for (const i of [hashes.length - 1, Math.floor(hashes.length / 2), 0]) {
    await page.locator('nav.tavrel-toc a').nth(i).click();
    await page.waitForFunction((hash) => location.hash === hash, hashes[i]);
    await inView(page, `document.getElementById(decodeURIComponent(${JSON.stringify(hashes[i])}.slice(1)))`);
  }
  await page.close();
});

test('printed, every block is laid out as without the option', { skip: reason || false },
  async () => {
    const measure = async (file) => {
      const page = await browser.context.newPage();
      await page.goto(h.pathToFileURL(file).href, { waitUntil: 'load', timeout: 240000 });
      await page.emulateMedia({ media: 'print' });
      const got = await page.evaluate(() => {
        const blocks = Array.from(document.querySelectorAll('body > *, body > div > *'));
        const last = Array.from(document.querySelectorAll('p')).pop();
        return {
          height: document.documentElement.scrollHeight,
          deferred: blocks.filter((b) => getComputedStyle(b).contentVisibility !== 'visible')
            .length,
          last: last.getBoundingClientRect().height > 0,
        };
      });
      await page.close();
      return got;
    };
    const plain = await measure(outputs.plain);
    const fast = await measure(outputs.fast);
    assert.deepEqual(fast, plain);
    assert.equal(fast.deferred, 0);
    assert.ok(fast.last);
  });
