// How much sooner a long book's load event comes in Chromium with --fast-open, and what the
// reading layer (--reader) costs on top of it: the generated book of 60 chapters and some
// 300 000 elements (tests/corpus/make_epubs.py "long"), converted once by the real Calibre,
// then without options, with --fast-open and with --fast-open --reader from the HTMLZ it
// wrote; each page opened in turn, five times, from disk in Debian's headless Chromium at
// 1280 x 900. The reader's page is opened once more with a place kept far into the book, as
// when a reader comes back to it. Prints the median time from navigation to the load event of
// each and their ratios.
//
//   NODE_PATH=build/release/tests/browser/npm/node_modules \
//     node bench/fast_open_load.js build/release/src/tavrel
//
// (The npm folder is the one the browser tests install; `ctest -R browser.install` makes it.)
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const h = require(path.join(root, 'tests', 'browser', 'harness'));

const FAKE = path.join(root, 'tests', 'support', 'fake_ebook_convert.py');
const MAKE_EPUBS = path.join(root, 'tests', 'corpus', 'make_epubs.py');
const RUNS = 5;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function loadTime(browser, file) {
  const page = await browser.context.newPage();
  await page.goto(h.pathToFileURL(file).href, { waitUntil: 'load', timeout: 600000 });
  const ms = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventStart);
  await page.close();
  return ms;
}

// Reads the reader's page to two thirds of the book, so that it keeps that place.
async function keepPlace(browser, file) {
  const page = await browser.context.newPage();
  await page.goto(h.pathToFileURL(file).href, { waitUntil: 'load', timeout: 600000 });
  await page.evaluate(() => {
    const ps = document.querySelectorAll('p');
    ps[Math.floor(ps.length * 2 / 3)].scrollIntoView();
  });
  await page.waitForTimeout(1000);
  await page.close();
}

async function main() {
  const tavrel = process.argv[2];
  if (!tavrel) {
    console.error('usage: node bench/fast_open_load.js TAVREL_BINARY');
    process.exit(2);
  }
  process.env.TAVREL_BIN = path.resolve(tavrel);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-fast-open-bench-'));
  try {
    const made = spawnSync('python3', [MAKE_EPUBS, dir, 'long'], { encoding: 'utf8' });
    if (made.status !== 0) throw new Error(made.stderr);
    const plain = path.join(dir, 'plain.html');
    h.convert(['--keep-temporary-htmlz', '-o', plain, made.stdout.trim()], dir, 600000);
    const folder = fs.readdirSync(dir).find((f) => f.startsWith('tavrel-'));
    const recipe = path.join(dir, 'long.json');
    fs.writeFileSync(recipe, JSON.stringify({ htmlz: path.join(dir, folder, 'book.htmlz') }));
    const fast = path.join(dir, 'fast.html');
    h.convert(['--ebook-convert', FAKE, '--fast-open', '-o', fast, recipe], dir, 600000);
    const reader = path.join(dir, 'reader.html');
    h.convert(['--ebook-convert', FAKE, '--fast-open', '--reader', '-o', reader, recipe], dir,
      600000);

    const browser = await h.launch();
    const times = { plain: [], fast: [], reader: [] };
    for (let i = 0; i < RUNS; i++) {
      times.plain.push(await loadTime(browser, plain));
      times.fast.push(await loadTime(browser, fast));
      times.reader.push(await loadTime(browser, reader));
    }
    await browser.close();
    // A browser of its own, whose storage keeps the reader's place.
    const returning = await h.launch();
    await keepPlace(returning, reader);
    times.returning = [];
    for (let i = 0; i < RUNS; i++) times.returning.push(await loadTime(returning, reader));
    await returning.close();
    const [a, b, c, d] = [times.plain, times.fast, times.reader, times.returning].map(median);
    const seconds = (ms) => `${(ms / 1000).toFixed(2)} s (median of ${RUNS})`;
    console.log(`output: ${(fs.statSync(plain).size / 1e6).toFixed(1)} MB`);
    console.log(`load event without --fast-open:         ${seconds(a)}`);
    console.log(`load event with --fast-open:            ${seconds(b)}`);
    console.log(`load event with --fast-open --reader:   ${seconds(c)}`);
    console.log(`  the same with a place kept:           ${seconds(d)}`);
    console.log(`ratio: ${(a / b).toFixed(1)} x`);
    console.log(`--reader over --fast-open: ${((c / b - 1) * 100).toFixed(1)} %, ` +
      `${((d / b - 1) * 100).toFixed(1)} % with a place kept`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
