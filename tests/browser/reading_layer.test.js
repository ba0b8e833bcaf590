// The reading layer (--reader) in Chromium, or with READER_ENGINE=firefox in Debian's
// firefox-esr (over WebDriver BiDi), at 1280 x 800 and 390 x 844: on a long book converted by the real Calibre
// (tests/corpus/make_epubs.py "longish", with and without --fast-open) a reload and a page
// opened anew land on the paragraph the reader left, a link with a fragment wins over it, the
// panel opens and closes by mouse and keyboard with the current chapter marked, and the
// settings survive a reload, in force before the body is there; on the corpus's EPUB 3 garden a
// note opens in a popup and closes; printed, no control shows; axe-core finds nothing wrong in
// what the layer adds, in its light, sepia and dark themes. Every page stays quiet and
// self-contained. With READER_SCREENSHOTS=DIR the pictures of the README are written there.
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
const VIEWPORTS = { laptop: { width: 1280, height: 800 }, phone: { width: 390, height: 844 } };

// One browser a run: READER_ENGINE=firefox for Firefox, Chromium otherwise.
const inFirefox = process.env.READER_ENGINE === 'firefox';
const engines = inFirefox ? [{ name: 'firefox', launch: h.launchFirefox }]
  : [{ name: 'chromium', launch: h.launch }];
const garden = h.manifest('garden');
const reason = h.unavailable(inFirefox ? { skipped: h.firefoxReason() } : {}) ||
  h.unavailable(garden) || h.unavailableWithoutCalibre();

let dir;
const outputs = {}; // long, longFast, garden, guide

test.before(() => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-reading-layer-'));
  const made = spawnSync('python3', [MAKE_EPUBS, dir, 'longish'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  // One run of Calibre; the long book's outputs come from the HTMLZ it wrote.
  h.convert(['--keep-temporary-htmlz', '-o', path.join(dir, 'plain.html'), made.stdout.trim()],
    dir);
  const folder = fs.readdirSync(dir).find((f) => f.startsWith('tavrel-'));
  const recipe = path.join(dir, 'long.json');
  fs.writeFileSync(recipe, JSON.stringify({ htmlz: path.join(dir, folder, 'book.htmlz') }));
  outputs.long = path.join(dir, 'long.html');
  h.convert(['--ebook-convert', FAKE, '--reader', '-o', outputs.long, recipe], dir);
  outputs.longFast = path.join(dir, 'long-fast.html');
  h.convert(['--ebook-convert', FAKE, '--reader', '--fast-open', '-o', outputs.longFast, recipe],
    dir);
  outputs.garden = path.join(dir, 'garden.html');
  h.convert(['--reader', '-o', outputs.garden, garden.runs.epub.input], dir);
  const guide = h.manifest('qs-eng');
  if (guide && !guide.skipped) {
    outputs.guide = path.join(dir, 'guide.html');
    h.convert(['--enhanced', '-o', outputs.guide, guide.runs.epub.input], dir);
  }
});
test.after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// In the page: the paragraph of the book that the top of the view shows, by its index among
// the book's paragraphs. (Hit-testing, not the paragraphs' boxes: a block that --fast-open
// holds back lays out nothing but its estimated size, and its paragraphs' boxes say nothing
// of where the page shows them.)
function topParagraph() {
  const ps = Array.from(document.querySelectorAll('p'));
  for (let y = 2; y < innerHeight / 2; y += 8) {
    const p = document.elementFromPoint(innerWidth / 2, y)?.closest('p');
    if (p && ps.includes(p)) return { i: ps.indexOf(p), top: Math.round(p.getBoundingClientRect().top) };
  }
  return null;
}

// The layer's parts, found through its open shadow root.
const ui = (page, selector) => page.locator(`tavrel-reader ${selector}`);
const shadowActive = (page) => page.evaluate(() => {
  const el = document.querySelector('tavrel-reader').shadowRoot.activeElement;
  return el ? el.className || el.tagName : null;
});

// Nothing left the file, nothing was refused, nothing failed.
function quiet(seen, url) {
  assert.deepEqual(seen.requests.filter((r) => r !== url), []);
  assert.deepEqual(seen.violations, []);
  assert.deepEqual(seen.console, []);
  assert.deepEqual(seen.pageErrors, []);
}

// Waits until the page shows paragraph `i` at the top of the view, and it stays there.
async function landsOn(page, i, what) {
  await page.waitForFunction(([want, source]) => {
    // eslint-disable-next-line no-new-func
    const at = new Function(`return (${source})()`)();
    return at && at.i === want;
  }, [i, topParagraph.toString()], { timeout: 20000 }).catch(() => {});
  await page.waitForTimeout(300);
  const at = await page.evaluate(topParagraph);
  assert.equal(at?.i, i, `${what}: the view shows paragraph ${JSON.stringify(at)}, not ${i}`);
}

// Scrolls paragraph `i` (and a little more) to the top, as reading on would, and gives the
// page time to keep the place.
async function readTo(page, share) {
  const i = await page.evaluate((s) => {
    const ps = document.querySelectorAll('p');
    const n = Math.floor(ps.length * s);
    ps[n].scrollIntoView();
    window.scrollBy(0, 7);
    return n;
  }, share);
  await page.waitForTimeout(1000);
  return (await page.evaluate(topParagraph)).i || i;
}

for (const engine of engines) {
  for (const [size, viewport] of Object.entries(VIEWPORTS)) {
    const name = `${engine.name} at ${viewport.width}x${viewport.height}`;
    const withBrowser = (body) => async (t) => {
      const browser = await engine.launch(viewport);
      try {
        await body(browser, t);
      } finally {
        await browser.close();
      }
    };

    for (const [variant, key] of [['', 'long'], [' with --fast-open', 'longFast']]) {
      test(`${name}: a reload and a page opened anew land on the paragraph left${variant}`,
        { skip: reason || false }, withBrowser(async (browser) => {
          const url = h.pathToFileURL(outputs[key]).href;
          const { page, seen } = await h.open(browser.context, url);
          const left = await readTo(page, 0.7);
          assert.ok(left > 3000, `paragraph ${left}`);
          await page.reload({ waitUntil: 'load' });
          await landsOn(page, left, 'reloaded');
          const again = await h.open(browser.context, url);
          await landsOn(again.page, left, 'opened again');
          quiet(seen, url);
          quiet(again.seen, url);
        }));
    }

    test(`${name}: a link with a fragment wins over the kept place`, { skip: reason || false },
      withBrowser(async (browser) => {
        // Firefox does not look for a text fragment in the blocks that --fast-open leaves for
        // later (here the first chapter, below the open contents on a laptop), with or without
        // the layer: it is given the book without the option.
        const url = h.pathToFileURL(engine.name === 'firefox' ? outputs.long : outputs.longFast).href;
        const { page } = await h.open(browser.context, url);
        const { id, phrase } = await page.evaluate(() => ({
          id: document.querySelectorAll('h2')[4].closest('[id]').id,
          phrase: document.querySelectorAll('p')[200].textContent.trim().split(/\s+/).slice(0, 8)
            .join(' '),
        }));
        // Each link is opened with a place kept far from its target; the place follows the
        // reader there.
        await readTo(page, 0.8);
        await page.close();
        const byId = await h.open(browser.context, `${url}#${id}`);
        await byId.page.waitForTimeout(800);
        const target = await byId.page.evaluate((i) =>
          Math.round(document.getElementById(i).getBoundingClientRect().top), id);
        assert.ok(Math.abs(target) <= 1, `the #id target stands at ${target}`);
        await readTo(byId.page, 0.8);
        await byId.page.close();
        const byText = await h.open(browser.context,
          `${url}#:~:text=${encodeURIComponent(phrase)}`);
        // The phrase's first paragraph (it may come before the one it was taken from) in view.
        await byText.page.waitForFunction((text) => {
          const p = Array.from(document.querySelectorAll('p'))
            .find((e) => e.textContent.replace(/\s+/g, ' ').includes(text));
          const r = p.getBoundingClientRect();
          return r.top >= -1 && r.bottom <= innerHeight + 1;
        }, phrase, { timeout: 20000 });
        await byText.page.close();

        // After a contents link, read on from there, a reload comes back to where the reading
        // went, not to the link's target.
        const plain = await h.open(browser.context, url);
        await plain.page.evaluate((i) => {
          document.querySelector(`nav.tavrel-toc a[href="#${i}"]`).click();
        }, id);
        await plain.page.waitForFunction((i) => location.hash === `#${i}`, id);
        await plain.page.waitForTimeout(300);
        await plain.page.evaluate(() => window.scrollBy(0, 2 * innerHeight));
        await plain.page.waitForTimeout(1000);
        const on = (await plain.page.evaluate(topParagraph)).i;
        await plain.page.reload({ waitUntil: 'load' });
        await landsOn(plain.page, on, 'reloaded after a contents link');
        // Find-in-page still reaches the end of the book.
        const last = await plain.page.evaluate(() =>
          Array.from(document.querySelectorAll('p')).pop().textContent.trim().slice(0, 40));
        assert.equal(await plain.page.evaluate((text) => window.find(text), last), true);
        quiet(plain.seen, url);
      }));

    test(`${name}: the panel opens and closes by mouse and keyboard`, { skip: reason || false },
      withBrowser(async (browser) => {
        const url = h.pathToFileURL(outputs.longFast).href;
        const { page, seen } = await h.open(browser.context, url);
        // The list at the top starts folded on a phone, open on a laptop, as the first frame
        // paints it (the layer folds it in the frames before; a frame of the test's own comes
        // after theirs); its entries carry their own numbers and the list adds none.
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
        const top = await page.evaluate(() => {
          const nav = document.querySelector('nav.tavrel-toc');
          return {
            open: nav.querySelector('details').open,
            markers: getComputedStyle(nav.querySelector('ol')).listStyleType,
            first: nav.querySelector('a').textContent,
          };
        });
        assert.deepEqual(top, { open: size === 'laptop', markers: 'none', first: 'Chapter 1' });
        // The button comes first as the keyboard goes through the page.
        await page.keyboard.press('Tab');
        assert.equal(await shadowActive(page), 'toggle');

        const reading = await readTo(page, 0.5);
        // The chapter of the paragraph at the top: the last heading before it.
        const chapter = await page.evaluate((i) => {
          const p = document.querySelectorAll('p')[i];
          return Array.from(document.querySelectorAll('h2[id]'))
            .filter((hd) => hd.compareDocumentPosition(p) & Node.DOCUMENT_POSITION_FOLLOWING)
            .pop().textContent.trim();
        }, reading);
        const toggle = ui(page, '.toggle');
        const panel = ui(page, '.panel');
        assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
        assert.equal(await panel.isVisible(), false);

        // By mouse: open, the current chapter marked, closed by a second press.
        await toggle.click();
        assert.ok(await panel.isVisible());
        assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
        assert.equal(await panel.getAttribute('role'), 'dialog');
        assert.equal((await ui(page, '.panel a[aria-current]').textContent()).trim(), chapter);
        const box = await panel.boundingBox();
        if (size === 'laptop') assert.ok(box.width < viewport.width / 2, `${box.width}`);
        else assert.equal(Math.round(box.width), viewport.width);
        assert.match(await ui(page, '.where').textContent(), /^\d+% through the book$/);
        await toggle.click();
        assert.equal(await panel.isVisible(), false);
        assert.equal(await toggle.getAttribute('aria-expanded'), 'false');

        // By keyboard: Enter opens it with the current chapter focused, Escape closes it and
        // gives the focus back to the button, which shows it.
        await toggle.focus();
        await page.keyboard.press('Enter');
        assert.ok(await panel.isVisible());
        assert.equal(await page.evaluate(() => document.querySelector('tavrel-reader').shadowRoot
          .activeElement?.getAttribute('aria-current')), 'location');
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.querySelector('tavrel-reader').shadowRoot
          .activeElement?.tagName), 'A');
        await page.keyboard.press('Escape');
        assert.equal(await panel.isVisible(), false);
        assert.equal(await shadowActive(page), 'toggle');
        // Over a phone's screen, the panel goes when the keyboard leaves it for the book.
        if (size === 'phone') {
          await page.keyboard.press('Enter');
          // (A link of the book's: the contents' are folded away on a phone.)
          await page.evaluate(() => {
            const link = document.createElement('a');
            link.href = '#';
            link.textContent = 'a link of the book';
            document.querySelectorAll('p')[3].append(link);
            link.focus();
          });
          assert.equal(await panel.isVisible(), false);
          await toggle.focus();
        }
        const ring = await page.evaluate(() => {
          const s = getComputedStyle(document.querySelector('tavrel-reader').shadowRoot
            .querySelector('.toggle'));
          return [s.outlineStyle, parseFloat(s.outlineWidth)];
        });
        assert.ok(ring[0] !== 'none' && ring[1] >= 2, `focus ring ${ring}`);

        // An entry of the panel goes to its chapter; on a phone the panel gives way to it.
        await toggle.click();
        const entry = ui(page, '.panel a').nth(2);
        const hash = new URL(await entry.evaluate((a) => a.href)).hash;
        await entry.click();
        await page.waitForFunction((want) => location.hash === want, hash);
        assert.equal(await panel.isVisible(), size === 'laptop');
        quiet(seen, url);
      }));

    test(`${name}: the settings survive a reload and hold before the first paint`,
      { skip: reason || false }, withBrowser(async (browser) => {
        const url = h.pathToFileURL(outputs.long).href;
        const { page, seen } = await h.open(browser.context, url);
        const before = await page.evaluate(() => ({
          font: parseFloat(getComputedStyle(document.body).fontSize),
          width: document.body.getBoundingClientRect().width,
        }));
        await ui(page, '.toggle').click();
        await ui(page, 'button[data-size="1"]').click();
        await ui(page, 'button[data-size="1"]').click();
        await ui(page, 'button[data-width="-1"]').click();
        await ui(page, 'input[value="sepia"]').check();
        const look = () => page.evaluate(() => ({
          font: parseFloat(getComputedStyle(document.body).fontSize),
          maxWidth: getComputedStyle(document.body).maxWidth,
          page: getComputedStyle(document.documentElement).backgroundColor,
          column: getComputedStyle(document.body).backgroundColor,
        }));
        const chosen = await look();
        assert.equal(chosen.font, before.font * 1.25);
        assert.deepEqual([chosen.page, chosen.column], ['rgb(216, 203, 176)', 'rgb(246, 239, 223)']);
        if (size === 'laptop') assert.equal(chosen.maxWidth, `${5 * 96 * 0.85}px`);

        // Reloaded, the page records how <html> stands when the parser puts in the body, and in
        // the first frame, before which nothing is painted.
        await page.addInitScript(() => {
          const take = () => ({
            theme: document.documentElement.getAttribute('data-tavrel-theme'),
            scale: document.documentElement.style.getPropertyValue('--tavrel-text-scale'),
            page: getComputedStyle(document.documentElement).backgroundColor,
          });
          new MutationObserver((records, observer) => {
            if (!document.body) return;
            window.atBody = take();
            observer.disconnect();
          }).observe(document, { childList: true, subtree: true });
          requestAnimationFrame(() => { window.atFirstFrame = take(); });
        });
        await page.reload({ waitUntil: 'load' });
        const early = await page.evaluate(() => [window.atBody, window.atFirstFrame]);
        for (const at of early) assert.deepEqual(at, { theme: 'sepia', scale: '1.25', page: 'rgb(216, 203, 176)' });
        assert.deepEqual(await look(), chosen);
        await ui(page, '.toggle').click();
        assert.ok(await ui(page, 'input[value="sepia"]').isChecked());

        // The dark theme is there to choose on a light page, and goes with the light one.
        await ui(page, 'input[value="dark"]').check();
        const dark = await look();
        assert.deepEqual([dark.page, dark.column], ['rgb(17, 17, 17)', 'rgb(30, 30, 30)']);
        assert.equal(await page.evaluate(() => getComputedStyle(document.body).color),
          'rgb(221, 221, 221)');
        await ui(page, 'input[value="light"]').check();
        assert.equal((await look()).column, 'rgb(233, 233, 233)');
        quiet(seen, url);
      }));

    test(`${name}: a note opens in a popup and closes`, { skip: reason || false },
      withBrowser(async (browser) => {
        const url = h.pathToFileURL(outputs.garden).href;
        const { page, seen } = await h.open(browser.context, url);
        const ref = page.locator('a[type="noteref"]').first();
        await ref.scrollIntoViewIfNeeded();
        const note = ui(page, '.note');
        const y = await page.evaluate(() => scrollY);
        await ref.click();
        assert.ok(await note.isVisible());
        assert.equal(await note.getAttribute('role'), 'dialog');
        assert.match(await page.locator('tavrel-reader > [slot="note"]').textContent(),
          /The first note, in an aside\./);
        assert.deepEqual(await page.evaluate(() => [location.hash, scrollY]), ['', y]);
        // Within the view, by the link.
        const [box, link] = [await note.boundingBox(), await ref.boundingBox()];
        assert.ok(box.x >= 0 && box.x + box.width <= viewport.width, JSON.stringify(box));
        assert.ok(box.y >= link.y + link.height || box.y + box.height <= link.y, JSON.stringify(box));
        await page.keyboard.press('Escape');
        assert.equal(await note.isVisible(), false);
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('type')),
          'noteref');

        // By keyboard, and closed by a tap outside it.
        await page.keyboard.press('Enter');
        assert.ok(await note.isVisible());
        assert.equal(await shadowActive(page), 'note');
        await page.mouse.click(viewport.width / 2, 20);
        assert.equal(await note.isVisible(), false);

        // A link in the note still goes where it says, and the note goes.
        await ref.click();
        const back = page.locator('tavrel-reader > [slot="note"] a').first();
        const href = await back.getAttribute('href');
        assert.equal(href, `#${await ref.getAttribute('id')}`);
        await back.click();
        await page.waitForFunction((want) => location.hash === want, href);
        assert.equal(await note.isVisible(), false);
        quiet(seen, url);
      }));

    test(`${name}: printed, no control shows`, { skip: reason || false },
      withBrowser(async (browser, t) => {
        const url = h.pathToFileURL(outputs.garden).href;
        const { page } = await h.open(browser.context, url);
        await page.emulateMedia({ media: 'print' });
        const light = await page.evaluate(() => getComputedStyle(document.body).color);
        await page.emulateMedia({ media: 'screen' });
        await ui(page, '.toggle').click();
        await ui(page, 'input[value="dark"]').check();
        await page.keyboard.press('Escape');
        await page.locator('a[type="noteref"]').first().click();
        await ui(page, '.toggle').click();
        await page.emulateMedia({ media: 'print' });
        const printed = await page.evaluate(() => ({
          print: matchMedia('print').matches,
          host: getComputedStyle(document.querySelector('tavrel-reader')).display,
          text: getComputedStyle(document.body).color,
        }));
        // Playwright's Firefox over WebDriver BiDi does not emulate print media.
        if (!printed.print) return t.skip('print media cannot be emulated in this browser');
        // Printed, the page is the light one, whatever the screen shows.
        assert.deepEqual(printed, { print: true, host: 'none', text: light });
      }));

    test(`${name}: axe-core finds nothing wrong in the layer, in each theme`,
      { skip: reason || false }, withBrowser(async (browser) => {
        const axe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
        const url = h.pathToFileURL(outputs.garden).href;
        const { page } = await h.open(browser.context, url);
        // The page admits only its own scripts, so axe comes in through the debugger.
        await page.evaluate(axe);
        for (const theme of ['light', 'sepia', 'dark']) {
          if (!(await ui(page, '.panel').isVisible())) await ui(page, '.toggle').click();
          await ui(page, `input[value="${theme}"]`).check();
          for (const open of ['panel', 'note']) {
            if (open === 'note') {
              await page.keyboard.press('Escape');
              await page.locator('a[type="noteref"]').first().click();
            }
            const found = await page.evaluate(async () => {
              const result = await window.axe.run(document, {
                runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'],
              });
              const ours = (target) => {
                const first = Array.isArray(target[0]) ? target[0][0] : target[0];
                return first.startsWith('tavrel-reader') || first.startsWith('nav.tavrel-toc');
              };
              return result.violations.filter((v) => v.id !== 'region').map((v) => ({
                id: v.id, nodes: v.nodes.filter((n) => ours(n.target)).map((n) => n.html),
              })).filter((v) => v.nodes.length > 0);
            });
            assert.deepEqual(found, [], `${theme}, ${open} open`);
          }
        }
      }));
  }
}

test('without script a note link jumps to its note as before', { skip: reason || inFirefox },
  async () => {
    const browser = await h.launch(VIEWPORTS.laptop, { javaScriptEnabled: false });
    try {
      const page = await browser.context.newPage();
      await page.goto(h.pathToFileURL(outputs.garden).href);
      assert.equal(await page.locator('tavrel-reader').count(), 0);
      const ref = page.locator('a[type="noteref"]').first();
      await ref.click();
      await page.waitForFunction((want) => location.hash === want, await ref.getAttribute('href'));
    } finally {
      await browser.close();
    }
  });

test('the README\'s pictures of the reader on a laptop and a phone', { skip: reason || inFirefox },
  async (t) => {
    if (!outputs.guide) return t.skip('the quick-start guide was not converted');
    const target = process.env.READER_SCREENSHOTS || dir;
    for (const [size, viewport] of Object.entries(VIEWPORTS)) {
      const browser = await h.launch(viewport);
      try {
        const { page } = await h.open(browser.context, h.pathToFileURL(outputs.guide).href);
        await page.evaluate(() => document.querySelectorAll('h2, h3')[6].scrollIntoView());
        await page.waitForTimeout(500);
        if (size === 'laptop') {
          await ui(page, '.toggle').click();
        } else {
          await ui(page, '.toggle').click();
          await ui(page, 'input[value="sepia"]').check();
          await ui(page, '.toggle').click();
        }
        await page.waitForTimeout(300);
        const file = path.join(target, `reader-${size}.png`);
        await page.screenshot({ path: file });
        const png = fs.readFileSync(file);
        assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)],
          [viewport.width, viewport.height]);
        assert.ok(png.length < 300 * 1024, `${png.length} bytes`);
        t.diagnostic(`${file}: ${png.length} bytes`);
      } finally {
        await browser.close();
      }
    }
  });
