// The unpkg mode of --text-fragments-polyfill puts a loader in the head that has the browser
// fetch the polyfill's built file, at the version the program embeds, from a CDN, with its
// hash for the browser to check (Subresource Integrity); the page's policy allows the loader
// by its own hash and that one address. In Chromium, which has text fragments, the loader's
// guard fetches nothing. Without them (Chromium's support hidden before the page runs) the
// file is fetched and runs, and a file that is not the one the program was built with is
// refused. The CDN is played here by the test, which serves the package's file or a changed
// one: no request reaches the network.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const record = h.manifest('voyage');
const reason = h.unavailable(record);
const PINNED = 'https://unpkg.com/text-fragments-polyfill@5.4.0/dist/text-fragments.js';

let browser;
let output;
let dir;
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-unpkg-'));
  output = path.join(dir, 'voyage unpkg.html');
  h.convert(['--text-fragments-polyfill', 'unpkg', '-o', output, record.runs.epub.input], dir);
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

function hideNativeTextFragments() {
  delete Document.prototype.fragmentDirective;
  delete Location.prototype.fragmentDirective;
}

// The CDN, serving `body` for the pinned file, as it serves it (a module script needs CORS).
async function serve(body) {
  await browser.context.unroute('https://unpkg.com/**');
  await browser.context.route('https://unpkg.com/**', (route) => route.fulfill({
    status: route.request().url() === PINNED ? 200 : 404,
    headers: { 'content-type': 'application/javascript', 'access-control-allow-origin': '*' },
    body,
  }));
}

// Whether the polyfill ran: its first step past its guard gives the document the property.
const polyfillRan = () => Object.hasOwn(document, 'fragmentDirective');

test('with native text fragments the loader fetches nothing', async (t) => {
  if (reason) return t.skip(reason);
  await serve(fs.readFileSync(process.env.TAVREL_POLYFILL_FILE));
  const url = h.pathToFileURL(output).href;
  const { page, seen } = await h.open(browser.context, url);
  assert.deepEqual(seen.requests, [url]);
  assert.deepEqual(seen.violations, []);
  assert.deepEqual(seen.console, []);
  await page.close();
});

test('without them the pinned file is fetched and runs under the page policy', async (t) => {
  if (reason) return t.skip(reason);
  await serve(fs.readFileSync(process.env.TAVREL_POLYFILL_FILE));
  const url = h.pathToFileURL(output).href;
  const { page, seen } = await h.open(browser.context, url, {
    initScripts: [hideNativeTextFragments],
    until: (s) => s.requests.includes(PINNED),
  });
  const ran = await page.waitForFunction(polyfillRan, null, { timeout: 10000 })
    .then(() => true, () => false);
  await page.close();
  assert.deepEqual(seen.requests, [url, PINNED]);
  assert.equal(ran, true);
  assert.deepEqual(seen.violations, []);
  assert.deepEqual(seen.pageErrors, []);
});

test('a file other than the one the program was built with is refused', async (t) => {
  if (reason) return t.skip(reason);
  const changed = `${fs.readFileSync(process.env.TAVREL_POLYFILL_FILE, 'utf8')}\n` +
    'document.title = "changed";\n';
  await serve(changed);
  const url = h.pathToFileURL(output).href;
  const { page, seen } = await h.open(browser.context, url, {
    initScripts: [hideNativeTextFragments],
    until: (s) => s.console.length > 0,
  });
  const state = await page.evaluate(() => ({ ran: Object.hasOwn(document, 'fragmentDirective'),
    title: document.title }));
  await page.close();
  assert.equal(state.ran, false);
  assert.notEqual(state.title, 'changed');
  assert.equal(seen.console.length, 1, JSON.stringify(seen.console));
  assert.match(seen.console[0], /integrity/);
  // What Chromium tells the reader, word for word.
  t.diagnostic(`console: ${seen.console[0]}`);
});
