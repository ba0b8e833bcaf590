// The reading layer of a tavrel page (--reader): the reader's place kept,
// a progress bar, the contents and the reading settings in a panel, notes in
// a popup. It runs in the head, before the book is parsed, so that the
// reader's settings hold from the first paint; the rest waits for the
// document. The program calls the function with the book's key, a JSON
// string, in place of TAVREL_BOOK_KEY below, and nothing else of the book.
// Without script the page is the page. The build minifies it (terser) and
// puts reader.css in place of '@READER_CSS@' (embed_reader.cmake).
(function (book) {
'use strict';
const doc = document;
const root = doc.documentElement;
const SIZES = [0.8, 0.9, 1, 1.1, 1.25, 1.4, 1.6, 1.8, 2];
const WIDTHS = [0.7, 0.85, 1, 1.2, 1.45, 1.75];
const PLAIN = 2;
const SETTINGS = 'tavrel-reader-settings';
const PLACE = 'tavrel-place:' + book;
// What the program puts at the top of the body, and the layer itself: a
// place is counted among the book's own elements, so that it holds whichever
// of them an output has.
const OURS = 'img.tavrel-cover,#tavrel-skip-cover,nav.tavrel-toc,tavrel-reader';
const NOTES = 'aside,[type~=footnote],[type~=endnote],[type~=rearnote],[role=doc-footnote],' +
  '[role=doc-endnote],[epub\\:type~=footnote],[epub\\:type~=endnote],[epub\\:type~=rearnote]';
const NARROW = '(max-width: 40em)';

// Storage may be refused (a setting of the browser, a sandbox): then the page
// keeps nothing, and the browser's own scroll restoration stays.
let storage = null;
try {
  storage = localStorage;
  storage.getItem(SETTINGS);
} catch (e) {
  storage = null;
}
const load = (key) => {
  try {
    return JSON.parse(storage.getItem(key)) || {};
  } catch (e) {
    return {};
  }
};
const store = (key, value) => {
  try {
    if (value) storage.setItem(key, JSON.stringify(value));
    else storage.removeItem(key);
  } catch (e) {
  }
};

// The settings, on <html> before the body exists. The dark rules are a
// <style> of their own whose media the theme chosen overrides.
const settings = load(SETTINGS);
const dark = doc.getElementById('tavrel-dark');
const darkMedia = dark ? dark.media : 'not all';
const step = (list, i) => (typeof i === 'number' && list[i] ? i : PLAIN);
const scale = (name, property, list, i) => {
  if (i === PLAIN) {
    root.removeAttribute(name);
    root.style.removeProperty(property);
  } else {
    root.setAttribute(name, '');
    root.style.setProperty(property, String(list[i]));
  }
};
const apply = () => {
  scale('data-tavrel-size', '--tavrel-text-scale', SIZES, step(SIZES, settings.size));
  scale('data-tavrel-width', '--tavrel-column-scale', WIDTHS, step(WIDTHS, settings.width));
  const theme = /^(light|sepia|dark)$/.test(settings.theme) ? settings.theme : '';
  if (theme) root.setAttribute('data-tavrel-theme', theme);
  else root.removeAttribute('data-tavrel-theme');
  if (dark) dark.media = theme === 'dark' ? 'screen' : theme ? 'not all' : darkMedia;
};
apply();
if (storage && 'scrollRestoration' in history) history.scrollRestoration = 'manual';

// On a phone the contents at the top start folded. Each frame before the
// one that first paints the list looks for it, until the body is past it.
if (matchMedia(NARROW).matches) {
  requestAnimationFrame(function fold() {
    const body = doc.body;
    let el = body && body.firstElementChild;
    for (let i = 0; el && i < 5; el = el.nextElementSibling, i++) {
      if (!el.matches('nav.tavrel-toc')) continue;
      const details = el.querySelector('details');
      if (details) details.open = false;
      else if (doc.readyState === 'loading') requestAnimationFrame(fold);
      return;
    }
    if (doc.readyState === 'loading' && (!body || body.childElementCount < 5)) {
      requestAnimationFrame(fold);
    }
  });
}

let host, shadow, panel, toggle, bar, note, noteFrom, units, prefix, wrapped, timer;
let restoring = false;
let moved = false;
let drawn = false;
const $ = (selector) => shadow.querySelector(selector);
const ours = (el) => el.parentNode === doc.body && el.matches(OURS);

// The element at the top of the view (a paragraph rather than the inline
// element or the chapter around it), and its place as a path of element
// indices below the body with the share of it above the view.
const topElement = () => {
  const body = doc.body.getBoundingClientRect();
  const x = body.left + body.width / 2;
  let unit = null;
  for (let y = 8; y < 200 && y < innerHeight; y += 24) {
    let el = doc.elementFromPoint(x, y);
    if (!el || el === root || el === doc.body || el === host || host.contains(el)) continue;
    if (el.closest(OURS)) continue;
    while (el.parentElement !== doc.body && /^inline/.test(getComputedStyle(el).display)) {
      el = el.parentElement;
    }
    const parent = el.parentElement;
    if (parent === doc.body || (wrapped && parent.parentElement === doc.body)) {
      unit = unit || el;
      continue;
    }
    return el;
  }
  return unit;
};
const pathOf = (el) => {
  const path = [];
  for (; el && el !== doc.body; el = el.parentElement) {
    let i = 0;
    for (let s = el.previousElementSibling; s; s = s.previousElementSibling) if (!ours(s)) i++;
    path.unshift(i);
  }
  return el ? path : null;
};
const elementAt = (path) => {
  let el = doc.body;
  for (let d = 0; el && d < path.length; d++) {
    let n = path[d];
    let c = el.firstElementChild;
    for (; c; c = c.nextElementSibling) if (!ours(c) && n-- === 0) break;
    el = c;
  }
  return el;
};
// The fragment of the address: the #id, or the #:~:text= directive that
// Chromium keeps out of location but in the navigation's name.
const fragment = () => {
  const entry = performance.getEntriesByType ? performance.getEntriesByType('navigation')[0] : null;
  const name = (entry && entry.name) || '';
  const at = name.indexOf('#');
  return location.hash || (at >= 0 && name.indexOf(':~:', at) > 0 ? name.slice(at) : '');
};
const here = () => {
  const el = topElement();
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { p: pathOf(el), t: el.tagName, f: r.height ? -r.top / r.height : 0, h: fragment() };
};
const keep = () => {
  if (moved && !restoring) store(PLACE, here());
};
// Brings the place to the top of the view, again on each frame while the
// blocks around it are laid out (with --fast-open their sizes were
// estimates), until it holds, the reader moves, or something else scrolls
// it out of view (a text fragment that the browser went to late). Over the
// fragment that the place was kept with, the browser's own scrolls to that
// fragment while the page loads are overruled.
const go = (place, overrule) => {
  const el = place.p && elementAt(place.p);
  if (!el || el.tagName !== place.t) return;
  restoring = true;
  let frames = 0;
  let still = 0;
  let left = scrollY;
  (function again() {
    if (!restoring) return;
    const r = el.getBoundingClientRect();
    if (!overrule && Math.abs(scrollY - left) > 2 && (r.bottom < 0 || r.top > innerHeight)) {
      restoring = false;
      return;
    }
    const dy = Math.round(r.top + place.f * r.height);
    if (Math.abs(dy) > 1) {
      scrollTo({ top: scrollY + dy, behavior: 'instant' });
      still = 0;
    } else {
      still++;
    }
    left = scrollY;
    if (++frames < 120 && still < 8) requestAnimationFrame(again);
    else restoring = false;
  })();
};
// A fragment wins over the place, unless it is the one the reader had
// when the place was kept (a reload after following a contents link). A
// browser that went to a text fragment before the document was parsed has
// scrolled already.
const restore = () => {
  const place = load(PLACE);
  if (!place.p) return;
  const given = fragment();
  if ((given && given !== place.h) || (!given && scrollY > 0)) return;
  go(place, !!given);
};

// How far through the book the view is: by the text of the blocks before
// it (the body's children, or those of the one wrapper a MOBI book has),
// and by height within its own block.
const measure = () => {
  units = [];
  for (let c = doc.body.firstElementChild; c; c = c.nextElementSibling) if (!ours(c)) units.push(c);
  wrapped = units.length === 1 && units[0].childElementCount > 1;
  if (wrapped) units = Array.from(units[0].children);
  prefix = [0];
  for (const u of units) prefix.push(prefix[prefix.length - 1] + u.textContent.length);
};
const progress = () => {
  if (!units) measure();
  const total = prefix[prefix.length - 1];
  if (scrollY + innerHeight >= root.scrollHeight - 2) return 1;
  const el = topElement();
  if (!el || !total) return 0;
  const i = pathOf(el)[wrapped ? 1 : 0] || 0;
  if (!units[i]) return 0;
  const r = units[i].getBoundingClientRect();
  const share = r.height ? Math.min(1, Math.max(0, -r.top / r.height)) : 0;
  return (prefix[i] + share * (prefix[i + 1] - prefix[i])) / total;
};
const draw = () => {
  drawn = false;
  const percent = Math.round(progress() * 1000) / 10;
  bar.firstChild.style.width = percent + '%';
  bar.setAttribute('aria-valuenow', String(Math.round(percent)));
  return percent;
};

const theme = () => settings.theme || (matchMedia(darkMedia).matches ? 'dark' : 'light');
const commit = () => {
  const place = here();
  apply();
  store(SETTINGS, settings);
  if (place) go(place);
  for (const input of shadow.querySelectorAll('input')) input.checked = input.value === theme();
};
const target = (a) => {
  try {
    return doc.getElementById(decodeURIComponent(a.getAttribute('href').slice(1)));
  } catch (e) {
    return null;
  }
};

const openPanel = () => {
  closeNote(false);
  const contents = $('.contents');
  const list = doc.querySelector('nav.tavrel-toc ol');
  if (list && !contents.firstChild) {
    const copy = list.cloneNode(true);
    copy.setAttribute('aria-label', 'Contents');
    contents.appendChild(copy);
  }
  $('.where').textContent = Math.floor(draw()) + '% through the book';
  for (const input of shadow.querySelectorAll('input')) input.checked = input.value === theme();
  // The current chapter: the last entry whose target the view has reached.
  const top = topElement();
  let current = null;
  for (const a of contents.querySelectorAll('a')) {
    a.removeAttribute('aria-current');
    const t = target(a);
    if (t && top && (t === top || t.compareDocumentPosition(top) & Node.DOCUMENT_POSITION_FOLLOWING)) {
      current = a;
    }
  }
  panel.hidden = false;
  toggle.setAttribute('aria-expanded', 'true');
  if (current) {
    current.setAttribute('aria-current', 'location');
    contents.scrollTop = current.offsetTop - contents.clientHeight / 2;
  }
  (current || $('[data-size]')).focus({ preventScroll: true });
};
const closePanel = (refocus) => {
  panel.hidden = true;
  toggle.setAttribute('aria-expanded', 'false');
  if (refocus) toggle.focus({ preventScroll: true });
};

// A link to a note: marked as one (type="noteref", as Calibre keeps EPUB's
// epub:type, or role="doc-noteref"), or one to an aside or a footnote,
// endnote or rearnote. What is long is no note, and the link goes there.
const noteOf = (a) => {
  const href = a.getAttribute('href');
  if (!href || href.charAt(0) !== '#') return null;
  const t = target(a);
  if (!t || t.contains(a)) return null;
  const kinds = (a.getAttribute('type') || '') + ' ' + (a.getAttribute('epub:type') || '');
  const marked = /(^|\s)noteref(\s|$)/.test(kinds) || a.getAttribute('role') === 'doc-noteref';
  const box = t.closest(NOTES);
  if (!box && !marked) return null;
  const n = box && !box.contains(a) && box.textContent.length < 5000 ? box : t;
  return n.textContent.length < 5000 ? n : null;
};
const closeNote = (refocus) => {
  if (note.hidden) return;
  note.hidden = true;
  for (const old of host.querySelectorAll('[slot]')) old.remove();
  if (refocus && noteFrom) noteFrom.focus({ preventScroll: true });
};
// The note's content (ids left out, so that each stays the book's own) under
// the link, or above it where there is no room below.
const openNote = (a, n) => {
  closeNote(false);
  const copy = doc.createElement('div');
  copy.slot = 'note';
  for (let c = n.firstChild; c; c = c.nextSibling) copy.appendChild(c.cloneNode(true));
  for (const el of copy.querySelectorAll('[id]')) el.removeAttribute('id');
  host.appendChild(copy);
  noteFrom = a;
  note.hidden = false;
  const r = a.getBoundingClientRect();
  const h = host.getBoundingClientRect();
  const width = Math.min(innerWidth - 16, 420);
  note.style.width = width + 'px';
  const height = note.offsetHeight;
  let top = r.bottom + 6;
  if (top + height > innerHeight - 8 && r.top - 6 - height > 8) top = r.top - 6 - height;
  note.style.left = Math.max(8, Math.min(r.left, innerWidth - 8 - width)) - h.left + 'px';
  note.style.top = top - h.top + 'px';
  note.focus({ preventScroll: true });
};

const onClick = (e) => {
  if (e.defaultPrevented || e.button || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
  const t = e.target;
  const a = t.closest ? t.closest('a[href]') : null;
  const n = a && noteOf(a);
  if (n) {
    e.preventDefault();
    openNote(a, n);
  } else if (t !== host && (a || !host.contains(t))) {
    // A tap outside the note, or a link inside it, which still goes.
    closeNote(false);
  }
};
const onShadowClick = (e) => {
  const t = e.target;
  if (t.closest('.close')) return closeNote(true);
  const button = t.closest('button[data-size], button[data-width]');
  if (button) {
    const key = button.dataset.size ? 'size' : 'width';
    const list = key === 'size' ? SIZES : WIDTHS;
    const by = Number(button.dataset.size || button.dataset.width);
    settings[key] = Math.max(0, Math.min(list.length - 1, step(list, settings[key]) + by));
    commit();
  } else if (t.closest('a') && matchMedia(NARROW).matches) {
    closePanel(false);
  }
};
const onKey = (e) => {
  if (e.key !== 'Escape') return;
  if (!note.hidden) closeNote(true);
  else if (!panel.hidden) closePanel(true);
};
const onScroll = () => {
  if (!restoring) moved = true;
  if (units && !drawn) {
    drawn = true;
    requestAnimationFrame(draw);
  }
  clearTimeout(timer);
  timer = setTimeout(keep, 400);
};

const start = () => {
  if (!root.attachShadow) return;
  host = doc.createElement('tavrel-reader');
  shadow = host.attachShadow({ mode: 'open' });
  shadow.innerHTML =
    '<div class="bar" role="progressbar" aria-label="Reading progress" aria-valuemin="0" ' +
    'aria-valuemax="100" aria-valuenow="0"><div></div></div>' +
    '<button class="toggle" type="button" aria-expanded="false" aria-controls="panel" ' +
    'aria-label="Contents and settings"><svg viewBox="0 0 24 24" aria-hidden="true">' +
    '<path d="M4 7h16M4 12h16M4 17h16"/></svg></button>' +
    '<div class="panel" id="panel" role="dialog" aria-label="Contents and settings" hidden>' +
    '<p class="where"></p>' +
    '<div class="row" role="group" aria-label="Text size"><span>Text size</span>' +
    '<button type="button" data-size="-1">Smaller</button>' +
    '<button type="button" data-size="1">Larger</button></div>' +
    '<div class="row" role="group" aria-label="Column width"><span>Column width</span>' +
    '<button type="button" data-width="-1">Narrower</button>' +
    '<button type="button" data-width="1">Wider</button></div>' +
    '<fieldset class="row"><legend>Theme</legend>' +
    '<label><input type="radio" name="theme" value="light">Light</label>' +
    '<label><input type="radio" name="theme" value="sepia">Sepia</label>' +
    '<label><input type="radio" name="theme" value="dark">Dark</label></fieldset>' +
    '<div class="contents"></div></div>' +
    '<div class="note" role="dialog" aria-label="Note" tabindex="-1" hidden>' +
    '<button class="close" type="button" aria-label="Close the note">\u00d7</button>' +
    '<slot name="note"></slot></div>';
  const css = '@READER_CSS@';
  if (shadow.adoptedStyleSheets && window.CSSStyleSheet && CSSStyleSheet.prototype.replaceSync) {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
    shadow.adoptedStyleSheets = [sheet];
  } else {
    const style = doc.createElement('style');
    style.textContent = css;
    shadow.appendChild(style);
  }
  panel = $('.panel');
  toggle = $('.toggle');
  bar = $('.bar');
  note = $('.note');
  // First in the body, so that the button comes first as the keyboard goes
  // through the page.
  doc.body.insertBefore(host, doc.body.firstChild);

  toggle.addEventListener('click', () => (panel.hidden ? openPanel() : closePanel(false)));
  shadow.addEventListener('click', onShadowClick);
  shadow.addEventListener('change', (e) => {
    settings.theme = e.target.value;
    commit();
  });
  // Where the keyboard leaves the note, or the panel over a phone's screen,
  // it goes.
  note.addEventListener('focusout', (e) => {
    if (!note.contains(e.relatedTarget) && !host.contains(e.relatedTarget)) closeNote(false);
  });
  panel.addEventListener('focusout', (e) => {
    const to = e.relatedTarget;
    if (to && !panel.contains(to) && to !== toggle && matchMedia(NARROW).matches) closePanel(false);
  });
  doc.addEventListener('click', onClick);
  doc.addEventListener('keydown', onKey);
  addEventListener('scroll', onScroll, { passive: true });
  addEventListener('pagehide', keep);
  doc.addEventListener('visibilitychange', () => doc.visibilityState === 'hidden' && keep());
  for (const name of ['wheel', 'touchstart', 'keydown', 'mousedown', 'hashchange']) {
    addEventListener(name, () => (restoring = false), { passive: true, capture: true });
  }
  // In the frame that lays the page out anyway, so that the load does not
  // wait for a layout of the whole book; the text is measured once it has
  // loaded.
  requestAnimationFrame(restore);
  const later = () => setTimeout(() => {
    measure();
    draw();
  }, 0);
  if (doc.readyState === 'complete') later();
  else addEventListener('load', later);
};
if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', start);
else start();
})(TAVREL_BOOK_KEY);
