// What every browser test needs: Debian's Chromium driven headless by playwright-core, a page
// that records what leaves it and what its security policy refuses, and the corpus record of
// the conversions that tests/corpus/prepare.py made.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const corpusWork = process.env.CORPUS_WORK ||
  path.resolve(__dirname, '..', '..', 'build', 'tests', 'corpus', 'work');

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
// when the sandbox is off, which it must be for root only.
async function launch(viewport = { width: 1280, height: 900 }) {
  const { chromium } = require('playwright-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findOnPath('chromium'),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// Records, from before the first script of the page runs, every security-policy violation.
function recordViolations() {
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__violations.push({
      directive: e.effectiveDirective, blocked: e.blockedURI, disposition: e.disposition,
    });
  });
}

// Opens url in a new page of context and returns the page with what it recorded:
// requests (other than data:), console messages of type error or warning, page errors and
// security-policy violations.
async function open(context, url, { initScripts = [], settle = 300 } = {}) {
  const page = await context.newPage();
  const seen = { requests: [], console: [], pageErrors: [], failed: [] };
  page.on('request', (r) => {
    if (!r.url().startsWith('data:')) seen.requests.push(r.url());
  });
  page.on('requestfailed', (r) => seen.failed.push(`${r.url()}: ${r.failure()?.errorText}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') seen.console.push(`${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => seen.pageErrors.push(String(e)));
  await page.addInitScript(recordViolations);
  for (const script of initScripts) await page.addInitScript(script);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForTimeout(settle);
  seen.violations = await page.evaluate(() => window.__violations);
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

module.exports = { launch, open, manifest, keys, unavailable, pathToFileURL, corpusWork };
