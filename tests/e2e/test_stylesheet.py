"""The book stylesheet as the output embeds it, and the font stacks of the
header comment, through the real binary."""
import unittest

from support.outputs import fixture_text, split_output
from support.recipes import run_with_fake, write_recipe
from support.scratch import TempDirTest

INDEX = "<html><head><title>T</title></head><body><p>Hi</p></body></html>"
SERIF_AND_SANS = (
    "body {\n"
    "    font-family: Georgia, serif\n"
    "    }\n"
    "h1 {\n"
    "    font-family: Helvetica, sans-serif\n"
    "    }\n"
)


def font_stack_rows(unknown=(), serif=(), sans_serif=(), monospace=(), fantasy=(), cursive=()):
    """The six rows of the header, stacks given already sorted."""
    text = "\n\n\tfont stacks:\n"
    for name, stacks in (("unknown", unknown), ("serif", serif), ("sans-serif", sans_serif),
                         ("monospace", monospace), ("fantasy", fantasy), ("cursive", cursive)):
        text += "\t\t%s (count: %d):\n\t\t\t%s\n" % (name, len(stacks), "\n\t\t\t".join(stacks))
    return (text + "\n\tbook scripts").encode()


class StylesheetTest(TempDirTest):
    def convert(self, style_css, *options):
        """Returns (header comment, book stylesheet) of the output."""
        for old in self.tmp.iterdir():
            old.unlink()
        book = self.tmp / "book.epub"
        write_recipe(book, {"index.html": INDEX, "style.css": style_css, "metadata.opf": "<package/>"})
        result = run_with_fake(str(book), "--text-fragments-polyfill", "none", *options)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        header, css, _ = split_output((self.tmp / "book.epub.html").read_bytes())
        return header, css.decode()


class BookStylesheet(StylesheetTest):
    def test_calibre_like_stylesheet_matches_the_hand_written_file(self):
        header, css = self.convert(fixture_text("stylesheet", "style.css"))
        self.assertEqual(css, fixture_text("stylesheet", "expected.css"))
        self.assertIn(font_stack_rows(serif=["Georgia, serif"], monospace=['"Courier New", monospace']), header)

    def test_monospace_mode_never_keeps_the_monospace_stack(self):
        _, css = self.convert(fixture_text("stylesheet", "style.css"), "--replace-monospace", "never")
        self.assertIn('.code {\n    font-family: "Courier New", monospace;\n    white-space: pre-wrap\n}\n', css)
        self.assertIn("font-family: var(--base-font-family); /* was font-family: Georgia, serif */", css)

    def test_header_counts_every_class_and_sorts_its_stacks(self):
        style = "".join(".c%d {\n    font-family: %s;\n    }\n" % (i, stack) for i, stack in enumerate([
            "MyBookFont", "georgia, serif", "Impact", "Georgia, serif", '"Comic Sans MS", cursive',
            "Helvetica, sans-serif", "MyBookFont", "Georgia, serif"]))
        header, css = self.convert(style)
        self.assertIn(font_stack_rows(unknown=["MyBookFont"], serif=["Georgia, serif", "georgia, serif"],
                                      sans_serif=["Helvetica, sans-serif"], fantasy=["Impact"],
                                      cursive=['"Comic Sans MS", cursive']), header)
        # Three serif and sans-serif stacks: "if-one" replaces none of them.
        self.assertNotIn("var(--base-font-family)", css)

    def test_layout_edge_cases(self):
        cases = [
            ("no brace at all", "just text; no rules\n", ""),
            ("empty body", ".x {}\n", ".x {\n    \n}\n"),
            ("comment before a rule joins its selectors, trailing text is dropped",
             "/* .para */\n.x {\n    margin-top: 2px\n    } .y { color: red }\n/* end */ .z {",
             "/* .para */\n.x {\n    margin-top: 0; /* was margin-top: 2px; */ /* tavrel */\n}\n"),
            ("two declarations on one line and other cases stay",
             ".calibre {\n    line-height: 1.2; color: red;\n    Font-Size: 1em;\n    margin-bottom: 0.2em;\n"
             "    text-align: justify !important;\n    line-height: normal\n}\n",
             ".calibre {\n    line-height: 1.2; color: red;\n    Font-Size: 1em;\n    margin-bottom: 0.2em;\n"
             "    text-align: justify !important;\n"
             "    line-height: max(1.2, var(--min-line-height)); /* was line-height: normal */ /* tavrel */\n}\n"),
        ]
        for name, style, want in cases:
            with self.subTest(name):
                _, css = self.convert(style)
                self.assertEqual(css, want)

    def test_crlf_and_byte_order_mark_are_read_as_css_reads_them(self):
        # Every declaration is rewritten, and the first rule's selector is the
        # selector, as in the LF text without a mark.
        lf = ("body {\n    font-family: Georgia, serif;\n    font-size: 1.2em;\n    line-height: 1.5;\n"
              "    text-align: justify;\n    }\n.b {\n    vertical-align: super\n    }\n")
        header, want = self.convert(lf)
        self.assertIn("line-height: max(1.5, var(--min-line-height)); /* tavrel */", want)
        for name, style in (("CRLF", lf.replace("\n", "\r\n")), ("byte-order mark", "\ufeff" + lf),
                            ("both", "\ufeff" + lf.replace("\n", "\r\n")), ("lone CR", lf.replace("\n", "\r"))):
            with self.subTest(name):
                got_header, css = self.convert(style)
                self.assertEqual(css, want)
                self.assertIn(font_stack_rows(serif=["Georgia, serif"]), got_header)

    def test_serif_and_sans_serif_modes(self):
        unchanged = ("body {\n    font-family: Georgia, serif\n}\n"
                     "h1 {\n    font-family: Helvetica, sans-serif\n}\n")
        replaced = ("body {\n    font-family: var(--base-font-family); /* was font-family: Georgia, serif */"
                    " /* tavrel */\n}\n"
                    "h1 {\n    font-family: var(--base-font-family); /* was font-family: Helvetica, sans-serif */"
                    " /* tavrel */\n}\n")
        for mode, want in (("never", unchanged), ("if-one", unchanged), ("always", replaced)):
            with self.subTest(mode):
                header, css = self.convert(SERIF_AND_SANS, "--replace-serif-and-sans-serif", mode)
                self.assertEqual(css, want)
                self.assertIn(font_stack_rows(serif=["Georgia, serif"], sans_serif=["Helvetica, sans-serif"]),
                              header)


if __name__ == "__main__":
    unittest.main()
