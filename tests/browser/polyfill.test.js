// The unpkg mode of --text-fragments-polyfill puts a loader in the head that imports the
// polyfill from a CDN. In Chromium, which has text fragments, the loader's guard skips the
// import; in a browser without them the page's own security policy refuses the import. The
// second case is shown here by hiding Chromium's support before the page runs.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const record = h.manifest('voyage');
const reason = h.unavailable(record);

let browser;
let output;
let dir;
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-unpkg-'));
  output = path.join(dir, 'voyage unpkg.html');
  const r = spawnSync(process.env.TAVREL_BIN,
    ['--text-fragments-polyfill', 'unpkg', '-o', output, record.runs.epub.input],
    { env: { PATH: process.env.PATH, TMPDIR: dir }, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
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

test('with native text fragments the loader imports nothing', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(output).href;
  const { page, seen } = await h.open(browser.context, url);
  assert.deepEqual(seen.requests, [url]);
  assert.deepEqual(seen.violations, []);
  assert.deepEqual(seen.console, []);
  await page.close();
});

test('without them the page policy refuses the import, and nothing leaves', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(output).href;
  // The refusal may come after the load: wait for it and for its reports.
  const { page, seen } = await h.open(browser.context, url, {
    initScripts: [hideNativeTextFragments],
    until: (s) => s.failed.length > 0 && s.violations.length > 0 && s.console.length > 0,
  });
  const guard = await page.evaluate(() => 'fragmentDirective' in document ||
    'fragmentDirective' in Location.prototype);
  assert.equal(guard, false, 'native support is still visible to the guard');
  // Chromium reports the import as a request that its policy stopped before it left.
  const others = seen.requests.filter((r) => r !== url);
  assert.deepEqual(seen.failed, others.map((r) => `${r}: csp`));
  assert.equal(seen.violations.length, 1, JSON.stringify(seen));
  const [v] = seen.violations;
  assert.equal(v.directive, 'script-src-elem');
  assert.match(v.blocked, /^https:\/\/[^/]+\/text-fragments-polyfill$/);
  assert.equal(v.disposition, 'enforce');
  assert.equal(seen.console.length, 1, JSON.stringify(seen.console));
  assert.match(seen.console[0], /Content Security Policy/);
  // What Chromium tells the reader, word for word (it goes into the README).
  t.diagnostic(`violation: ${JSON.stringify(v)}`);
  t.diagnostic(`console: ${seen.console[0]}`);
  t.diagnostic(`page errors: ${JSON.stringify(seen.pageErrors)}`);
  await page.close();
});
