#!/usr/bin/env python3
"""End-to-end checks of one corpus book, converted by tavrel with the real ebook-convert.

Usage: test_corpus.py KEY   (after prepare.py KEY; exits 77 when Calibre is absent)

For each of the book's three inputs (EPUB, and the MOBI and AZW3 that ebook-convert made
from it) the output is compared with the HTMLZ that tavrel kept: images embedded byte for
byte, cover first in the body, stylesheet link gone, bookkeeping and font-stack census of
the header right, and the output refused as an input.
"""
import base64
import difflib
import hashlib
import html.parser
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

import corpus
from support.outputs import OUTPUT_START_PATTERN
from support.program import BIN
from support.report import failure_report, quoted

KEY = None
MIME = {"gif": "image/gif", "jpg": "image/jpeg", "jpeg": "image/jpeg", "png": "image/png",
        "svg": "image/svg+xml"}
CALIBRE_CHARSET = '<meta http-equiv="Content-Type" content="text/html;charset=utf-8" />'


class References(html.parser.HTMLParser):
    """Collects img src and image href values, in document order, and the first body tag."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.refs = []  # (tag, attribute value, class)
        self.stylesheet_links = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "img" and a.get("src") is not None:
            self.refs.append(("img", a["src"], a.get("class")))
        elif tag == "image" and a.get("href") is not None:
            self.refs.append(("image", a["href"], a.get("class")))
        elif (tag == "link" and a.get("href") == "style.css" and a.get("rel") == "stylesheet"
              and a.get("type") == "text/css"):
            self.stylesheet_links += 1

    handle_startendtag = handle_starttag


def references(text):
    parser = References()
    parser.feed(text)
    parser.close()
    return parser


IMAGE_TAG = re.compile(r"<(?:img|image)\b[^>]*>")


def start_tag(text):
    """(name, [(attribute, value)]) of one start tag."""
    found = []

    class One(html.parser.HTMLParser):
        def handle_starttag(self, tag, attrs):
            found.append((tag, attrs))

        handle_startendtag = handle_starttag

    One(convert_charrefs=True).feed(text)
    return found[0]


def data_uri(mime, data):
    return f"data:{mime};base64," + base64.b64encode(data).decode()


# Declarations that a stylesheet rule may rewrite, and those that every block but @font-face
# must have rewritten.
TOUCHED = re.compile(r"\s*(?:font-size|line-height|text-align|vertical-align|margin-top|"
                     r"margin-bottom|font-family):\s*(?P<value>.*?);?$")
ALWAYS_REWRITTEN = re.compile(r"\s*(?:font-size:|line-height:|text-align:\s*justify;?$|"
                              r"vertical-align:\s*super;?$)")

# The font stacks of the generated books, by class (the empty classes left out). The EPUB and
# the AZW3 keep the book's stacks; Calibre's MOBI keeps none of them but sets <pre> and <code>
# in a plain monospace. Calibre's quick-start guides name no font at all.
RICH_FONTS = {"unknown": ["MyBookFont"], "serif": ['Georgia, "Times New Roman", serif'],
              "sans-serif": ['"Helvetica Neue", Arial, sans-serif'],
              "monospace": ['"Voyage Mono", "Courier New", monospace'],
              "fantasy": ["Impact, fantasy"], "cursive": ['"Brush Script MT", cursive']}
BOOK_FONTS = {
    "voyage": RICH_FONTS,
    "garden": RICH_FONTS,
    "guide": {"sans-serif": ['"Trebuchet MS", Verdana, sans-serif'],
              "monospace": ['"DejaVu Sans Mono", Consolas, monospace']},
    "plain": {"serif": ['"Palatino Linotype", serif']},
    "arabic": {"sans-serif": ['"DejaVu Sans", sans-serif']},
}
MOBI_FONTS = {"voyage": {"monospace": ["monospace"]}, "garden": {"monospace": ["monospace"]},
              "guide": {"monospace": ["monospace"]}, "plain": {}, "arabic": {}}


def font_census(key, fmt):
    if key.startswith("qs-"):
        return {}
    return (MOBI_FONTS if fmt == "mobi" else BOOK_FONTS)[key]


# Pieces of the rewritten EPUB stylesheets, written out by hand, with how often each occurs.
RICH_FRAGMENTS = [
    # Two text stacks (serif and sans-serif) stay; the one monospace stack is replaced.
    ('    font-family: Georgia, "Times New Roman", serif;\n', 1),
    ('    font-family: "Helvetica Neue", Arial, sans-serif;\n', 2),
    ("var(--base-font-family)", 0),
    ('    font-family: var(--monospace-font-family); /* was font-family: "Voyage Mono", '
     '"Courier New", monospace */ /* tavrel */\n', 2),
    ("    font-family: Impact, fantasy;\n", 1),
    ('    font-family: "Brush Script MT", cursive;\n', 1),
    ("    font-family: MyBookFont;\n", 1),
    # The font is not embedded without --inline-stylesheet-resources: it asks for nothing.
    ('@font-face {\n    font-family: "Voyage Mono";\n}\n', 1),
    ("DejaVuSansMono-Oblique.ttf", 0),
    ("    line-height: max(1.2, var(--min-line-height)); /* tavrel */\n", 1),
    ("    /* was text-align: justify; */ /* tavrel */\n}\n", 1),
    # Small margins of paragraph classes go; larger ones stay.
    (".para {\n    display: block;\n"
     "    margin-bottom: 0; /* was margin-bottom: 0.2em; */ /* tavrel */\n"
     "    margin-left: 0;\n    margin-right: 0;\n"
     "    margin-top: 0; /* was margin-top: 0.1em; */ /* tavrel */\n"
     "    text-indent: 1.5em\n}\n", 1),
    (".noindent {\n    display: block;\n"
     "    margin-bottom: 0; /* was margin-bottom: 2px; */ /* tavrel */\n"
     "    margin-left: 0;\n    margin-right: 0;\n    margin-top: 1em\n}\n", 1),
    (".fn {\n    font-size: max(0.75em, var(--min-font-size)); /* tavrel */\n"
     "    line-height: max(1.2, var(--min-line-height)); /* was line-height: normal */ /* tavrel */\n"
     "    vertical-align: baseline; /* was vertical-align: super; */ /* tavrel */\n"
     "    position: relative; /* tavrel */\n    top: -0.4em; /* tavrel */\n}\n", 1),
    (".tiny {\n    display: block;\n"
     "    font-size: max(0.41667em, var(--min-font-size)); /* tavrel */\n"
     "    margin-bottom: 1em;\n    margin-left: 0;\n    margin-right: 0;\n    margin-top: 1em\n}\n",
     1),
]
STYLESHEET_FRAGMENTS = {
    ("voyage", "epub"): RICH_FRAGMENTS,
    ("garden", "epub"): RICH_FRAGMENTS,
    ("guide", "epub"): [
        # One text stack and one monospace stack: both replaced.
        ('    font-family: var(--base-font-family); /* was font-family: "Trebuchet MS", Verdana, '
         "sans-serif */ /* tavrel */\n", 1),
        ('    font-family: var(--monospace-font-family); /* was font-family: "DejaVu Sans Mono", '
         "Consolas, monospace */ /* tavrel */\n", 2),
        ('\n    font-family: "', 0),
        ("    line-height: max(1.3, var(--min-line-height)); /* tavrel */\n", 1),
        (".para {\n    display: block;\n"
         "    margin-bottom: 0; /* was margin-bottom: 1pt; */ /* tavrel */\n"
         "    margin-left: 0;\n    margin-right: 0;\n    margin-top: 1em;\n"
         "    /* was text-align: justify; */ /* tavrel */\n}\n", 1),
        ("    vertical-align: baseline; /* was vertical-align: super; */ /* tavrel */\n"
         "    position: relative; /* tavrel */\n    top: -0.4em; /* tavrel */\n}\n", 1),
        # Table cells are no paragraphs: their small paddings stay.
        ("    padding-bottom: 1px;\n", 2),
    ],
    ("plain", "epub"): [
        ('    font-family: var(--base-font-family); /* was font-family: "Palatino Linotype", '
         "serif */ /* tavrel */\n", 2),
        ("var(--monospace-font-family)", 0),
        ("    font-size: max(1.66667em, var(--min-font-size)); /* tavrel */\n", 1),
        (".indent {\n    display: block;\n"
         "    margin-bottom: 0; /* was margin-bottom: 0.1em; */ /* tavrel */\n"
         "    margin-left: 0;\n    margin-right: 0;\n"
         "    margin-top: 0; /* was margin-top: 0.1em; */ /* tavrel */\n"
         "    text-indent: 1em\n}\n", 1),
    ],
}


class Conversion(unittest.TestCase):
    """The checks for one input format; subclassed per format below."""
    fmt = None

    @classmethod
    def setUpClass(cls):
        record = corpus.manifest(KEY)
        if record is None:
            raise unittest.SkipTest(f"no conversion of {KEY}: run prepare.py {KEY} first")
        if "skipped" in record:
            raise unittest.SkipTest(record["skipped"])
        cls.book = record
        cls.run_ = record["runs"][cls.fmt]
        cls.input = pathlib.Path(cls.run_["input"])
        out = pathlib.Path(cls.run_["output"])
        cls.raw = out.read_bytes() if out.exists() else b""
        cls.text = cls.raw.decode("utf-8", errors="replace")
        cls.htmlz = None
        if cls.run_["htmlz"]:
            with zipfile.ZipFile(cls.run_["htmlz"]) as z:
                cls.htmlz = {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}

    def setUp(self):
        self.assertEqual(self.run_["returncode"], 0, self.run_["stderr"])
        self.assertIsNotNone(self.htmlz, "tavrel --keep-temporary-htmlz kept no HTMLZ: "
                             f"{self.run_['temporary_files']}")

    def index(self):
        return self.htmlz["index.html"].decode("utf-8")

    def cover_href(self):
        m = re.search(r'<reference\b[^>]*\btype="cover"[^>]*>', self.htmlz["metadata.opf"].decode())
        return re.search(r'\bhref="([^"]*)"', m.group(0)).group(1) if m else None

    def test_exits_zero_and_prints_only_where_it_kept_the_htmlz(self):
        # The run keeps its temporary HTMLZ for the tests, and says so.
        self.assertIsNotNone(self.run_["kept_note"], self.run_["temporary_files"])
        self.assertEqual((self.run_["returncode"], self.run_["stdout"], self.run_["stderr"]),
                         (0, "", self.run_["kept_note"]))

    def test_html_says_the_books_language_and_direction(self):
        # From the input book: the EPUB's package, the EXTH header that Calibre writes into a
        # MOBI and an AZW3; the direction is the language's, whatever way the pages turn.
        language, direction = self.book["language"], self.book["direction"]
        start = re.match(r'<!DOCTYPE html>\n<html( lang="([^"]*)")?( dir="([^"]*)")?><head>',
                         self.text)
        self.assertIsNotNone(start, self.text[:100])
        self.assertEqual(start.group(2), language)
        self.assertEqual(start.group(4), direction)
        self.assertLess(self.raw.index(b'<meta charset="utf-8">'), 1024)
        self.assertEqual(self.raw.count(b"charset="), 1)

    def test_output_starts_with_the_header(self):
        self.assertTrue(OUTPUT_START_PATTERN.match(self.raw), self.raw[:120])
        header = corpus.header_comment(self.text)
        self.assertIn(f"\n\n\toriginal file name: {self.input.name}\n", header)
        self.assertIn(f"\n\toriginal file size: {self.input.stat().st_size}\n", header)
        self.assertIn("\n\n\tmetadata.opf:\n\t\t<?xml", header)

    def test_policy_and_metadata_follow_the_header(self):
        # The one script of the page, the embedded polyfill, runs by the hash of its text.
        script = re.search(r'\n</style>\n\n<script type="module">(.*?)</script>\n', self.text, re.S)
        self.assertIsNotNone(script)
        digest = base64.b64encode(hashlib.sha256(script.group(1).encode()).digest()).decode()
        policy = ('<meta http-equiv="Content-Security-Policy" content="\n'
                  "    default-src 'none';\n    font-src 'self' data:;\n"
                  "    img-src 'self' data:;\n    style-src 'unsafe-inline';\n"
                  f"    media-src 'self' data:;\n    script-src 'sha256-{digest}';\n"
                  "    object-src 'self' data:;\n\">")
        rest = self.text[self.text.index("\n-->\n") + len("\n-->\n"):]
        self.assertTrue(rest.startswith(policy + "\n<!-- viewport-fit=cover"), rest[:300])
        self.assertRegex(rest[len(policy):], r'^\n<!-- [^\n]*\n     to the "safe area": \S+'
                         r'/the-notch-and-css/ -->\n<meta name="viewport" content="width=device-'
                         r'width, viewport-fit=cover" />\n<meta name="referrer" content="no-'
                         r'referrer" />\n<style>\n/\* tavrel \*/\n')

    def test_header_names_no_path_and_ends_once(self):
        header = corpus.header_comment(self.text)
        self.assertEqual(self.text.index("-->"), self.text.index("\n-->\n") + 1)
        self.assertNotIn(str(self.input.parent), header)
        self.assertIsNone(re.search(r"tavrel-[A-Za-z0-9]{6}", header))
        log = header[header.index("\n\n\tcalibre conversion log:\n"):]
        self.assertRegex(log, r"\n\t\tInputFormatPlugin: [^\n]*\n\t\ton \[…\]\n")
        self.assertIn("\n\t\tHTMLZ output written to […]\n", log)
        self.assertTrue(log.endswith("\n\t\tOutput saved to […]\n\t\t"), log[-80:])

    def test_every_image_is_embedded_byte_for_byte(self):
        wanted = references(self.index()).refs
        got = [r for r in references(self.text).refs if r[2] != "tavrel-cover"]
        self.assertEqual(len(got), len(wanted), "the book's images and the output's differ")
        if self.book["key"] in ("voyage", "garden", "guide"):
            self.assertGreaterEqual(len(wanted), 4, "the book's GIF, JPEG, PNG and SVG")
        for (tag, ref, _), (out_tag, out_ref, _) in zip(wanted, got):
            with self.subTest(ref=ref):
                self.assertEqual(out_tag, tag)
                self.assertIn(ref, self.htmlz, "the book refers to a member Calibre did not write")
                mime = MIME[ref.rsplit(".", 1)[1].lower()]
                self.assertTrue(out_ref == data_uri(mime, self.htmlz[ref]),
                                f"{tag} {ref} is not its member as a data: URI: {out_ref[:60]}")
        self.assertEqual(self.text.count("<!--\n--><img "), sum(t == "img" for t, _, _ in wanted))

    def test_nothing_is_missing_and_the_discarded_list_is_true(self):
        header = corpus.header_comment(self.text)
        self.assertEqual(corpus.header_list(header, "files which were referenced but missing "
                                                    "in the HTMLZ"), (0, []))
        used = {"index.html", "style.css", "metadata.opf", self.cover_href()}
        used |= {ref for _, ref, _ in references(self.index()).refs}
        unused = sorted((n for n in self.htmlz if n not in used), key=lambda n: n.encode())
        self.assertEqual(corpus.header_list(header, "HTMLZ files which were discarded because "
                                                    "they were not referenced by the HTML"),
                         (len(unused), unused))

    def test_stylesheet_link_is_gone(self):
        self.assertIn(corpus.STYLESHEET_LINK.decode(), self.index())
        self.assertEqual(references(self.text).stylesheet_links, 0)
        self.assertNotIn(corpus.STYLESHEET_LINK, self.raw)

    def test_cover_opens_the_body(self):
        href = self.cover_href()
        self.assertEqual(href is not None, self.book["has_cover"],
                         f"Calibre's metadata.opf names cover {href!r}")
        m = re.search(r"<body\b[^>]*>", self.text)
        self.assertTrue(m, "no body start tag")
        rest = self.text[m.end():]
        if href is None:
            self.assertTrue(rest.startswith(corpus.SKIP_ANCHOR), rest[:80])
            return
        mime = MIME[href.rsplit(".", 1)[1].lower()]
        cover = (f'\n<img class="tavrel-cover" alt="Book cover" '
                 f'src="{data_uri(mime, self.htmlz[href])}" />\n{corpus.SKIP_ANCHOR}\n')
        self.assertTrue(rest.startswith(cover), rest[:120])

    def stylesheets(self):
        """The book's style.css as Calibre wrote it and as tavrel put it into the output."""
        marker = "/* calibre */\n\n\n"
        start = self.text.index(marker) + len(marker)
        return self.htmlz["style.css"].decode("utf-8"), self.text[start:self.text.index("\n</style>\n")]

    def test_font_stack_census_is_the_expected_one(self):
        got = corpus.header_font_stacks(corpus.header_comment(self.text))
        self.assertEqual(list(got), list(corpus.FONT_CLASSES))
        want = font_census(self.book["key"], self.fmt)
        self.assertEqual({cls: v for cls, v in got.items() if v != (0, [])},
                         {cls: (len(stacks), stacks) for cls, stacks in want.items()})
        # Whatever the book: the census is the stylesheet's font-family values outside
        # @font-face, each once, sorted byte by byte.
        book_css, _ = self.stylesheets()
        values = {m.group(1)
                  for selectors, lines in corpus.stylesheet_blocks(book_css) if selectors != "@font-face"
                  for m in map(re.compile(r"\s*font-family:\s*(.*?);?$").match, lines) if m}
        listed = [stack for _, stacks in got.values() for stack in stacks]
        self.assertEqual(sorted(listed), sorted(values))
        for _, stacks in got.values():
            self.assertEqual(stacks, sorted(stacks, key=str.encode))

    def test_stylesheet_changes_only_lines_the_rules_touch(self):
        book_css, out_css = self.stylesheets()
        book, out = corpus.stylesheet_blocks(book_css), corpus.stylesheet_blocks(out_css)
        self.assertEqual([s for s, _ in out], [s for s, _ in book], "blocks added, lost or moved")
        for (selectors, before), (_, after) in zip(book, out):
            with self.subTest(selectors=selectors):
                matcher = difflib.SequenceMatcher(None, before, after, autojunk=False)
                for op, i1, i2, j1, j2 in matcher.get_opcodes():
                    if op == "equal":
                        for line in before[i1:i2]:
                            # Lines that every block but @font-face must have rewritten.
                            self.assertTrue(selectors == "@font-face" or not ALWAYS_REWRITTEN.match(line),
                                            f"left as it was: {line!r}")
                        continue
                    if selectors == "@font-face":
                        # The rules leave @font-face alone; only the fonts of a src that
                        # are not embedded go from it, so that they ask for nothing.
                        for line in before[i1:i2]:
                            self.assertRegex(line, r"^\s*src:.*url\(", "the rules leave "
                                             f"@font-face alone: {line!r}")
                        for line in after[j1:j2]:
                            self.assertRegex(line, r"^\s*src:", f"added: {line!r}")
                            self.assertNotRegex(line, r"url\((?![\"']?data:)", line)
                        continue
                    self.assertNotEqual(op, "delete", f"lines lost: {before[i1:i2]!r}")
                    written = after[j1:j2]
                    for line in written:
                        self.assertTrue(line.endswith(" /* tavrel */"), f"unmarked line {line!r}")
                    for line in before[i1:i2]:
                        m = TOUCHED.match(line)
                        self.assertTrue(m, f"a rule changed {line!r}")
                        # The book's value survives, in use or in the comment.
                        self.assertIn(m.group("value"), "\n".join(written))

    def test_stylesheet_has_the_expected_fragments(self):
        expected = STYLESHEET_FRAGMENTS.get((self.book["key"], self.fmt))
        if expected is None:
            self.skipTest("no fragments written for this book and format")
        _, out_css = self.stylesheets()
        for fragment, count in expected:
            with self.subTest(fragment=fragment):
                self.assertEqual(out_css.count(fragment), count)

    def test_document_is_index_html_changed_only_by_the_rules(self):
        after_style = self.text.index("\n</style>\n")
        head_end = self.text.index("\n</script>\n", after_style) + len("\n</script>\n")
        self.assertEqual(self.text[head_end:head_end + 2], "\n\n")
        got = "<html><head>" + self.text[head_end + 2:]

        want = self.index()
        self.assertEqual(want.count(corpus.STYLESHEET_LINK.decode()), 1)
        want = want.replace(corpus.STYLESHEET_LINK.decode(), "")
        # Calibre's late charset declaration goes: the head declares it first.
        self.assertEqual(want.count(CALIBRE_CHARSET), 1)
        want = want.replace(CALIBRE_CHARSET, "")
        body = re.search(r"<body\b[^>]*>", want).end()
        href = self.cover_href()
        if href:
            mime = MIME[href.rsplit(".", 1)[1].lower()]
            cover = (f'\n<img class="tavrel-cover" alt="Book cover" '
                     f'src="{data_uri(mime, self.htmlz[href])}" />\n{corpus.SKIP_ANCHOR}\n')
        else:
            cover = corpus.SKIP_ANCHOR
        want = want[:body] + cover + want[body:]

        def embedded(tag):
            name, attrs = start_tag(tag)
            ref = {"img": "src", "image": "href"}[name]
            if tag.startswith('<img class="tavrel-cover"'):
                return name, attrs
            value = dict(attrs)[ref]
            mime = MIME[value.rsplit(".", 1)[1].lower()]
            return name, [(k, data_uri(mime, self.htmlz[value]) if k == ref else v)
                          for k, v in attrs]

        # Bytes between the image tags are copied; an img gains a comment on either side; a
        # changed tag may be written anew, so tags are compared by name and attributes.
        want_parts, got_parts = IMAGE_TAG.split(want), IMAGE_TAG.split(got)
        want_tags, got_tags = IMAGE_TAG.findall(want), IMAGE_TAG.findall(got)
        self.assertEqual(len(got_tags), len(want_tags))
        for i, tag in enumerate(want_tags):
            if tag.startswith("<img") and not tag.startswith('<img class="tavrel-cover"'):
                want_parts[i] += "<!--\n-->"
                want_parts[i + 1] = "<!--\n-->" + want_parts[i + 1]
        for i, (w, g) in enumerate(zip(want_parts, got_parts)):
            self.assertTrue(w == g, f"text after image tag {i} differs: {w[:200]!r} / {g[:200]!r}")
        for w, g in zip(want_tags, got_tags):
            self.assertEqual(start_tag(g), embedded(w))

    def test_own_output_is_refused(self):
        with tempfile.TemporaryDirectory(prefix="tavrel-corpus-") as tmp:
            out = pathlib.Path(tmp) / "again.html"
            output = pathlib.Path(self.run_["output"])
            r = subprocess.run([BIN, str(output), "-o", str(out)], capture_output=True,
                               env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                    "TMPDIR": tmp}, timeout=600)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stdout, b"")
            self.assertEqual(r.stderr, failure_report(
                output, f"input file {quoted(output)} was produced by tavrel, refusing to "
                "convert it"))
            self.assertFalse(out.exists())


class Epub(Conversion):
    fmt = "epub"


class Mobi(Conversion):
    fmt = "mobi"


class Azw3(Conversion):
    fmt = "azw3"


del Conversion


def main():
    global KEY
    KEY = sys.argv[1]
    if not corpus.ebook_convert():
        print("SKIPPED: ebook-convert (Calibre) is not on PATH; the corpus needs the real one")
        sys.exit(77)
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
