// Books that Calibre refuses as they are (tests/e2e/test_real_calibre_repairs.py builds
// them: three pages of JPEG, two SVG pages drawn, two SVG pages that show JPEGs, Japanese file
// names without the ZIP format's UTF-8 flag), converted by the real Calibre through tavrel's
// repaired copy and opened in Chromium: every page shows, whole within the window, in the
// book's order, and nothing but the file itself is requested.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const E2E = path.resolve(__dirname, '..', 'e2e');

const reason = h.unavailableWithoutCalibre();
let browser;
let dir;
const outputs = {};
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-repaired-'));
  const made = spawnSync('python3', ['-c', [
    'import json, pathlib, sys, test_real_calibre_repairs as t',
    'print(json.dumps({k: str(v) for k, v in t.books_in(pathlib.Path(sys.argv[1])).items()}))',
  ].join('\n'), dir], { cwd: E2E, encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  for (const [kind, book] of Object.entries(JSON.parse(made.stdout))) {
    h.convert([book], dir);
    outputs[kind] = `${book}.html`;
  }
  browser = await h.launch({ width: 1000, height: 700 });
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// In the page: each picture of the book (the cover left out), an image or an SVG in the page,
// scrolled into view, with where it stands in the window, the colour at its centre and, for
// an SVG, its role and name.
async function pages() {
  const pictures = Array.from(document.querySelectorAll('img:not(.tavrel-cover), svg'))
    .filter((e) => !e.parentElement.closest('svg'));
  const found = [];
  for (const picture of pictures) {
    let image = picture;
    if (picture.tagName === 'svg') {
      // Drawn as an image of its own markup, which holds its pictures as data: URIs.
      image = new Image();
      image.src = `data:image/svg+xml;charset=utf-8,${
        encodeURIComponent(new XMLSerializer().serializeToString(picture))}`;
    }
    await image.decode().catch(() => {});
    picture.scrollIntoView({ block: 'start' });
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const box = picture.getBoundingClientRect();
    const canvas = document.createElement('canvas');
    canvas.width = picture.tagName === 'svg' ? Math.round(box.width) : image.naturalWidth;
    canvas.height = picture.tagName === 'svg' ? Math.round(box.height) : image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    const [r, g, b] = context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
    found.push({
      element: picture.tagName, width: canvas.width,
      shown: { top: box.top, bottom: box.bottom, left: box.left, right: box.right },
      colour: [r, g, b],
      ...(picture.tagName === 'svg' ?
        { role: picture.getAttribute('role'), name: picture.getAttribute('aria-label') } : {}),
    });
  }
  return { found, viewport: { width: innerWidth, height: innerHeight } };
}

function assertWholeInView(page, viewport) {
  assert.ok(page.width > 0, 'the image decodes');
  assert.ok(page.shown.left >= 0 && page.shown.right <= viewport.width, JSON.stringify(page));
  assert.ok(page.shown.top >= -1 && page.shown.bottom <= viewport.height + 1, JSON.stringify(page));
  assert.ok(page.shown.bottom - page.shown.top > 100, JSON.stringify(page));
}

function assertSelfContained(seen, url) {
  assert.deepEqual(seen.requests, [url]);
  assert.deepEqual(seen.failed, []);
  assert.deepEqual(seen.violations, []);
  assert.deepEqual(seen.pageErrors, []);
}

test('every page of JPEG shows whole, in order', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(outputs['jpeg pages']).href;
  const { page, seen } = await h.open(browser.context, url);
  const got = await page.evaluate(pages);
  await page.close();
  t.diagnostic(JSON.stringify(got));
  assert.equal(got.found.length, 3);
  const want = [[200, 40, 40], [40, 160, 40], [40, 40, 200]];
  got.found.forEach((p, i) => {
    assertWholeInView(p, got.viewport);
    p.colour.forEach((c, k) => assert.ok(Math.abs(c - want[i][k]) < 24, JSON.stringify(p)));
  });
  assertSelfContained(seen, url);
});

test('every SVG page shows whole, in order', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(outputs['svg pages']).href;
  const { page, seen } = await h.open(browser.context, url);
  const got = await page.evaluate(pages);
  await page.close();
  t.diagnostic(JSON.stringify(got));
  assert.equal(got.found.length, 2);
  const want = [[0xf4, 0xc0, 0xc0], [0xc0, 0xc0, 0xf4]];
  got.found.forEach((p, i) => {
    assertWholeInView(p, got.viewport);
    p.colour.forEach((c, k) => assert.ok(Math.abs(c - want[i][k]) < 8, JSON.stringify(p)));
  });
  assertSelfContained(seen, url);
});

test('SVG pages show the JPEGs they refer to, named by their titles', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(outputs['svg pictures']).href;
  const { page, seen } = await h.open(browser.context, url);
  const got = await page.evaluate(pages);
  await page.close();
  t.diagnostic(JSON.stringify(got));
  assert.equal(got.found.length, 2);
  const want = [[200, 40, 40], [40, 40, 200]];
  const names = ['The first crane', 'The second crane'];
  got.found.forEach((p, i) => {
    assertWholeInView(p, got.viewport);
    assert.equal(p.element, 'svg');
    assert.deepEqual([p.role, p.name], ['img', names[i]]);
    p.colour.forEach((c, k) => assert.ok(Math.abs(c - want[i][k]) < 24, JSON.stringify(p)));
  });
  assertSelfContained(seen, url);
});

test('the Japanese book shows both chapters, in order', async (t) => {
  if (reason) return t.skip(reason);
  const url = h.pathToFileURL(outputs['japanese names']).href;
  const { page, seen } = await h.open(browser.context, url);
  const text = await page.evaluate(() => document.body.innerText);
  await page.close();
  const first = text.indexOf('第一章の本文');
  const second = text.indexOf('第二章の本文');
  assert.ok(first >= 0 && second > first, text);
  assertSelfContained(seen, url);
});
