// A book with every kind of script that a book can bring (a script element, handlers on the
// body, an image and SVG, a script inside SVG, javascript: links plain and with character
// references, a form's javascript: action, an iframe's srcdoc and a data: document, a refresh
// to the network) converts to a page in which none of them runs, even when clicked, and from
// which nothing is fetched, while the page's own polyfill still runs. With --keep-book-scripts
// the book's inline script runs. The book comes from make_script_books.py; the real Calibre
// converts it where it is installed, the ebook-convert test double otherwise.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const h = require('./harness');

const FAKE = h.FAKE_EBOOK_CONVERT;


const reason = h.unavailable({});
let browser;
let dir;
let book;
// Each conversion of the book: by the test double, whose HTMLZ holds the page as written, and
// by the real Calibre where it is installed (it makes the body a div and drops the refresh).
const conversions = [];
test.before(async () => {
  if (reason) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-scripts-'));
  const made = spawnSync('python3', [path.join(__dirname, 'make_script_books.py'), dir],
    { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  book = JSON.parse(made.stdout);
  const converters = [{ name: 'the test double', args: ['--ebook-convert', FAKE], input: book.fake }];
  if (h.hasCalibre()) converters.push({ name: 'Calibre', args: [], input: book.epub });
  for (const [index, c] of converters.entries()) {
    const outputs = {};
    for (const [name, options] of [['dropped', []], ['kept', ['--keep-book-scripts']]]) {
      outputs[name] = path.join(dir, `${index}-${name}.html`);
      h.convert([...c.args, ...options, '-o', outputs[name], c.input], dir);
    }
    conversions.push({ converter: c.name, outputs });
  }
  browser = await h.launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// What the book's scripts ask of the network never reaches it: it is answered here, with no
// content, which leaves the page where it is when a refresh gets through.
async function answerTheNetwork(context) {
  await context.route('https://example.org/**', (route) => route.fulfill({ status: 204 }));
}

// Clicks everything a reader could click that would run a script of the book: each link or
// button whose address is a javascript: URL.
async function clickEverything(page) {
  const count = await page.evaluate(() => {
    const isScript = (value) => value !== null &&
      value.replace(/[\t\n\r]/g, '').replace(/^[\x00-\x20]+/, '').toLowerCase()
        .startsWith('javascript:');
    let n = 0;
    for (const element of document.querySelectorAll('a, button')) {
      const address = element.getAttribute('href') ?? element.getAttribute('xlink:href') ??
        element.getAttribute('formaction') ?? element.form?.getAttribute('action') ?? null;
      if (isScript(address)) element.dataset.tavrelClick = String(n++);
    }
    return n;
  });
  for (let i = 0; i < count; ++i) {
    await page.click(`[data-tavrel-click="${i}"]`, { force: true, noWaitAfter: true })
      .catch(() => {});
  }
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
  return count;
}

// What of the book's scripts the page still holds.
function leftovers() {
  const program = Array.from(document.scripts).filter((s) => s.type === 'module' &&
    s.textContent.includes('text-fragments-polyfill'));
  const handlers = [];
  for (const element of document.querySelectorAll('*')) {
    for (const attribute of element.attributes) {
      const value = attribute.value.replace(/[\t\n\r]/g, '').trim().toLowerCase();
      if (attribute.name.startsWith('on') || attribute.name === 'srcdoc' ||
        value.startsWith('javascript:') || value.startsWith('data:text/html')) {
        handlers.push(`${element.localName} ${attribute.name}`);
      }
    }
  }
  return {
    scripts: document.scripts.length - program.length,
    programScripts: program.length,
    handlers,
    refreshes: document.querySelectorAll('meta[http-equiv="refresh" i]').length,
  };
}

test('no script of the book runs, even when clicked, and nothing leaves the file',
  async (t) => {
    if (reason) return t.skip(reason);
    await answerTheNetwork(browser.context);
    for (const { converter, outputs } of conversions) {
      await t.test(converter, async () => {
        const url = h.pathToFileURL(outputs.dropped).href;
        const { page, seen } = await h.open(browser.context, url);
        const clicked = await clickEverything(page);
        const title = await page.title();
        const left = await page.evaluate(leftovers);
        await page.close();
        assert.equal(title, 'Scripts');
        assert.equal(clicked, 0);
        assert.deepEqual(left, { scripts: 0, programScripts: 1, handlers: [], refreshes: 0 });
        assert.deepEqual(seen.requests, [url]);
        assert.deepEqual(seen.violations, []);
        assert.deepEqual(seen.pageErrors, []);
        assert.deepEqual(seen.console, []);
      });
    }
  });

test('the page\'s own polyfill still runs where the browser lacks text fragments',
  async (t) => {
    if (reason) return t.skip(reason);
    for (const { converter, outputs } of conversions) {
      await t.test(converter, async () => {
        const { page, seen } = await h.open(browser.context, h.pathToFileURL(outputs.dropped).href, {
          initScripts: [() => {
            delete Document.prototype.fragmentDirective;
            delete Location.prototype.fragmentDirective;
          }],
        });
        // The polyfill's first step once past its guard: the page's policy let it run.
        const ran = await page.evaluate(() => Object.hasOwn(document, 'fragmentDirective'));
        await page.close();
        assert.equal(ran, true);
        assert.deepEqual(seen.violations, []);
        assert.deepEqual(seen.pageErrors, []);
      });
    }
  });

test('with --keep-book-scripts the book\'s scripts run, and still fetch nothing', async (t) => {
  if (reason) return t.skip(reason);
  await answerTheNetwork(browser.context);
  for (const { converter, outputs } of conversions) {
    await t.test(converter, async () => {
      const url = h.pathToFileURL(outputs.kept).href;
      const { page, seen } = await h.open(browser.context, url);
      await clickEverything(page);
      const title = await page.title();
      await page.close();
      t.diagnostic(`title: ${title}`);
      const ran = title.split('|');
      assert.equal(ran[0], 'Scripts');
      assert.ok(['script', 'svg-script', 'img-onload', 'link'].every((kind) => ran.includes(kind)),
        title);
      // The policy refuses their requests; only a refresh's navigation, which the policy
      // cannot stop, reaches the network, where this test answers it.
      assert.deepEqual(seen.requests.filter((r) => r !== url && r !== 'https://example.org/refresh'),
        []);
      assert.ok(seen.violations.every((v) => ['connect-src', 'frame-src'].includes(v.directive)),
        JSON.stringify(seen.violations));
    });
  }
});
