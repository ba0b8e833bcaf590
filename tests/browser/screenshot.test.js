// A picture of the converted quick-start guide at 1280x900: the one in docs/screenshot.png is
// made by this test with SCREENSHOT_PATH=docs/screenshot.png.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const record = h.manifest('qs-eng');
const reason = h.unavailable(record);
const target = process.env.SCREENSHOT_PATH ||
  path.join(h.corpusWork, '..', 'screenshot.png');

test('the quick-start guide makes a small, well-formed screenshot', async (t) => {
  if (reason) return t.skip(reason);
  const browser = await h.launch({ width: 1280, height: 900 });
  try {
    const { page } = await h.open(browser.context, h.pathToFileURL(record.runs.epub.output).href);
    await page.screenshot({ path: target });
  } finally {
    await browser.close();
  }
  const png = fs.readFileSync(target);
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1280, 900]);
  assert.ok(png.length < 300 * 1024, `${png.length} bytes`);
  t.diagnostic(`${target}: ${png.length} bytes`);
});
