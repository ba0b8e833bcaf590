"""The reader's options end to end: without them, or with their defaults given, the output is
byte for byte what it always was; with them, their styles follow the book stylesheet inside the
one <style> element, with the book's text in them unable to end it."""
import base64
import hashlib
import re
import subprocess
import unittest

from support.program import BIN
from support.recipes import FAKE_EBOOK_CONVERT as FAKE
from support.scratch import TempDirTest

BOOK = ('{"members": {"index.html": "<html><head><title>T</title><link href=\\"style.css\\" '
        'rel=\\"stylesheet\\" type=\\"text/css\\" /></head><body><p class=\\"a\\">x</p></body>'
        '</html>", "style.css": ".a {\\n    color: #000;\\n    min-width: 450px\\n}\\n'
        '.b</style><i> {\\n    color: navy;\\n    min-width: 2em\\n}\\n", "metadata.opf": "<package/>"}}')


class ReaderOptions(TempDirTest):
    def setUp(self):
        super().setUp()
        self.book = self.tmp / "book.json"
        self.book.write_text(BOOK)

    def convert(self, *options):
        out = self.tmp / f"out{len(list(self.tmp.iterdir()))}.html"
        r = subprocess.run([BIN, "--ebook-convert", FAKE, *options, "-o", str(out),
                            str(self.book)], capture_output=True, env={"PATH": "/usr/bin:/bin",
                                                                        "TMPDIR": str(self.tmp)})
        self.assertEqual(r.returncode, 0, r.stderr)
        return out.read_text()

    def test_defaults_leave_the_output_as_it_was(self):
        plain = self.convert()
        self.assertEqual(self.convert("--color-scheme", "light"), plain)
        self.assertEqual(plain.count("tavrel: "), 0)

    def test_styles_follow_the_book_stylesheet_inside_the_style_element(self):
        plain = self.convert()
        book_end = plain.index("\n</style>\n")
        for options, marks in [
            (["--color-scheme", "dark"], ["/* tavrel: dark colours */"]),
            (["--color-scheme=auto"], ["@media (prefers-color-scheme: dark) {"]),
            (["--fit-small-screens"], ["/* tavrel: fit small screens */"]),
            (["--color-scheme", "dark", "--fit-small-screens"],
             ["/* tavrel: dark colours */", "/* tavrel: fit small screens */"]),
            (["--fast-open", "--color-scheme", "dark"],
             ["/* tavrel: dark colours */", "/* tavrel: fast open */", "content-visibility: auto;"]),
        ]:
            with self.subTest(options=options):
                got = self.convert(*options)
                # Everything up to the end of the book stylesheet is as without the option.
                self.assertEqual(got[:book_end], plain[:book_end])
                self.assertEqual(got.count("</style>"), 1)
                added = got[book_end:got.index("\n</style>\n")]
                for mark in marks:
                    self.assertIn(mark, added)
                self.assertIn(".b<\\/style><i> {", added)
                self.assertEqual(got[got.index("\n</style>\n"):], plain[book_end:])

    def test_keep_image_sizes_changes_only_the_image_rule_of_the_base_stylesheet(self):
        plain = self.convert()
        natural = "    height: auto !important;\n    width: auto !important;\n"
        self.assertEqual(plain.count(natural), 1)
        self.assertEqual(self.convert("--keep-image-sizes"),
                         plain.replace(natural, "    height: auto;\n    object-fit: contain;\n"))

    def test_enhanced_is_the_seven_options_each_of_which_may_still_be_given(self):
        seven = ["--toc", "--inline-stylesheet-resources", "--fit-small-screens", "--color-scheme",
                 "auto", "--fast-open", "--keep-image-sizes", "--reader"]
        self.assertEqual(self.convert("--enhanced"), self.convert(*seven))
        self.assertEqual(self.convert("--enhanced", "--color-scheme", "dark"),
                         self.convert(*seven[:3], "--color-scheme", "dark", *seven[5:]))

    def test_the_reader_adds_its_styles_its_dark_theme_and_its_script_allowed_by_its_hash(self):
        # A book whose identifier, kept by Calibre, would end the script element.
        self.book.write_text(BOOK.replace(
            '"<package/>"',
            '"<package xmlns=\\"http://www.idpf.org/2007/opf\\" xmlns:dc=\\"'
            'http://purl.org/dc/elements/1.1/\\"><metadata><dc:identifier>x&lt;/script&gt;'
            '&lt;script&gt;alert(1)&lt;/script&gt;</dc:identifier></metadata></package>"'))
        plain = self.convert()
        got = self.convert("--reader")
        policy = plain.index("    script-src ")
        self.assertEqual(got[:policy], plain[:policy])
        scripts = re.findall(r"<script( [^>]*)?>(.*?)</script>", got, re.S)
        # The polyfill, a module, then the reader's, which runs before the body is there.
        self.assertEqual([attributes for attributes, _ in scripts], [' type="module"', ""])
        hashes = ["'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()
                  for _, text in scripts]
        self.assertIn("    script-src %s;\n" % " ".join(hashes), got)
        self.assertIn('("x\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script'
                      '\\u003e");</script>', got)
        # The reader's rules follow the book's; the dark theme (off, for a light page) copies
        # the book's selectors, unable to end its element.
        added = got[got.index("/* calibre */"):got.index("\n</style>\n")]
        self.assertIn("/* tavrel: reader */", added)
        self.assertNotIn("dark colours", added)
        theme = got[got.index('\n</style>\n<style id="tavrel-dark" media="not all">'):]
        self.assertIn(".b<\\/style><i> {", theme[:theme.index("</style>", 10)])
        self.assertIn("/* tavrel: dark colours */", theme)

    def test_a_background_given_on_a_dark_page_is_kept_even_when_it_is_the_default(self):
        dark = "    --outside-bgcolor: #111;\n", "    --inside-bgcolor: #1e1e1e;\n"
        cases = [
            ([], [True, True]),
            (["--inside-bgcolor", "#e9e9e9"], [True, False]),
            (["--outside-bgcolor=#888"], [False, True]),
            (["--outside-bgcolor", "#888", "--inside-bgcolor", "#e9e9e9"], [False, False]),
        ]
        for options, turned in cases:
            with self.subTest(options=options):
                got = self.convert("--color-scheme", "dark", *options)
                self.assertEqual([line in got for line in dark], turned)
                # The base stylesheet shows the same colours either way.
                self.assertIn("    --outside-bgcolor: #888;\n    --inside-bgcolor: #e9e9e9;\n", got)


if __name__ == "__main__":
    unittest.main()
