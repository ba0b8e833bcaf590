// What every browser test needs: Debian's Chromium driven headless by playwright-core, a page
// that records what leaves it and what its security policy refuses, and the corpus record of
// the conversions that tests/corpus/prepare.py made.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const corpusWork = process.env.CORPUS_WORK ||
  path.resolve(__dirname, '..', '..', 'build', 'test', 'tests', 'corpus', 'work');

// The books that the tests make with python3 come from writers in the tests' support package
// (tests/support), which every python3 that a test starts finds on this path.
process.env.PYTHONPATH = path.resolve(__dirname, '..');

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this directory
    }
  }
  return null;
}

// Why the browser tests cannot run here, or null when they can.
function skipReason() {
  if (!findOnPath('chromium')) return 'chromium is not on PATH (Debian package "chromium")';
  try {
    require.resolve('playwright-core');
  } catch {
    return 'playwright-core is not installed (npm ci in tests/browser)';
  }
  return null;
}

// Chromium with a fresh profile. Playwright adds --headless itself, and --no-sandbox exactly
// when the sandbox is off, which it must be for root only. `options` are more of the
// context's (javaScriptEnabled, colorScheme).
async function launch(viewport = { width: 1280, height: 900 }, options = {}) {
  const { chromium } = require('playwright-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findOnPath('chromium'),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport,
    ...options,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// Why Firefox cannot be driven here, or null: Debian's firefox-esr, over WebDriver BiDi (the
// "moz-firefox" channel of playwright-core).
function firefoxReason() {
  return skipReason() || (findOnPath('firefox-esr') ? null
    : 'firefox-esr is not on PATH (Debian package "firefox-esr")');
}

// Firefox with a fresh profile, as launch() gives Chromium.
async function launchFirefox(viewport = { width: 1280, height: 900 }, options = {}) {
  const { firefox } = require('playwright-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-firefox-'));
  const context = await firefox.launchPersistentContext(profile, {
    channel: 'moz-firefox',
    executablePath: findOnPath('firefox-esr'),
    headless: true,
    viewport,
    ...options,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// Reports, from before the first script of the page runs, every security-policy violation
// to the binding that open() installs.
function recordViolations() {
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__tavrelViolation({
      directive: e.effectiveDirective, blocked: e.blockedURI, disposition: e.disposition,
    });
  });
}

// Runs in the page once it has loaded: resolves when the fonts and images that the page uses
// are loaded and decoded and every task queued until then (violation events among them) has
// run.
async function settled() {
  await document.fonts.ready;
  await Promise.all(Array.from(document.images, (image) => image.decode().catch(() => {})));
  await new Promise((resolve) => setTimeout(resolve, 0));
}

// Only a hang takes this long.
const kHang = 60_000;

// Opens url in a new page of context and returns the page with what it recorded:
// requests (other than data:), console messages of type error or warning, page errors and
// security-policy violations. It returns once the page has settled and, when given,
// until(seen) holds: a test that expects an event after the load waits for that event. A
// viewport given is the page's own, in place of the one the browser was launched with.
async function open(context, url, { initScripts = [], until = () => true, viewport } = {}) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const seen = { requests: [], console: [], pageErrors: [], failed: [], violations: [] };
  let check;
  const reached = new Promise((resolve, reject) => {
    check = () => until(seen) && resolve();
    setTimeout(() => reject(new Error(`gave up waiting: ${JSON.stringify(seen)}`)), kHang).unref();
  });
  const record = (list, value) => {
    list.push(value);
    check();
  };
  page.on('request', (r) => {
    if (!r.url().startsWith('data:')) record(seen.requests, r.url());
  });
  page.on('requestfailed', (r) => record(seen.failed, `${r.url()}: ${r.failure()?.errorText}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') {
      record(seen.console, `${m.type()}: ${m.text()}`);
    }
  });
  page.on('pageerror', (e) => record(seen.pageErrors, String(e)));
  await page.exposeBinding('__tavrelViolation', (_source, v) => record(seen.violations, v));
  await page.addInitScript(recordViolations);
  for (const script of initScripts) await page.addInitScript(script);
  await page.goto(url, { waitUntil: 'load' });
  // The page's messages arrive in order, so what it sent before it settled is in seen now.
  await page.evaluate(settled);
  check();
  await reached;
  return { page, seen };
}

// The corpus conversions of one book, as prepare.py recorded them.
function manifest(key) {
  const file = path.join(corpusWork, key, 'manifest.json');
  return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null;
}

function keys() {
  return fs.existsSync(corpusWork) ? fs.readdirSync(corpusWork).sort() : [];
}

// Why a test over the corpus record cannot run (no browser, no corpus, no Calibre), or null.
// It also says so on standard output in the line that CTest reads as "skipped".
function unavailable(record) {
  const reason = skipReason() || (record === null ? 'the corpus was not prepared' : null) ||
    record.skipped || null;
  if (reason) console.log(`SKIPPED: ${reason}`);
  return reason;
}

// The ebook-convert test double, for the tests that convert books of their own.
const FAKE_EBOOK_CONVERT = path.resolve(__dirname, '..', 'support', 'fake_ebook_convert.py');

// Whether the real ebook-convert is on the PATH.
function hasCalibre() {
  return spawnSync('sh', ['-c', 'command -v ebook-convert'], { stdio: 'ignore' }).status === 0;
}

// unavailable() for a test that runs the real ebook-convert itself.
function unavailableWithoutCalibre() {
  return unavailable(hasCalibre() ? {} : { skipped: 'ebook-convert is not installed' });
}

// Runs the tavrel under test with `args`, its temporary files in `tmp`; the
// run, which must have succeeded.
function convert(args, tmp, timeout = 240000) {
  const run = spawnSync(process.env.TAVREL_BIN, args,
    { env: { PATH: process.env.PATH, TMPDIR: tmp }, encoding: 'utf8', timeout });
  assert.equal(run.status, 0, `tavrel ${args.join(' ')} failed:\n${run.stderr}`);
  return run;
}

module.exports = {
  FAKE_EBOOK_CONVERT, hasCalibre,
  launch, launchFirefox, firefoxReason, open, manifest, keys, unavailable, unavailableWithoutCalibre, convert, pathToFileURL,
  corpusWork,
};
