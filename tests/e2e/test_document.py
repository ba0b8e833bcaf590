"""Whole output documents, compared byte for byte with files written by hand
(tests/fixtures/e2e/document/), and the edge cases of the header comment."""
import base64
import hashlib
import os
import re
import unittest

from support.outputs import fixture_text, split_output
from support.program import VERSION
from support.recipes import run_with_fake, write_recipe
from support.scratch import TempDirTest

BREAK = "-[breaking up an \\x2D\\x2D\\3E]->"
GUARD = b"if (!('fragmentDirective' in Location.prototype) && !('fragmentDirective' in document)) {"


def tiny_members(**replace):
    members = {name: fixture_text("tiny", name) for name in ("index.html", "style.css", "metadata.opf")}
    members.update(replace)
    return members


class DocumentTest(TempDirTest):
    def convert(self, *options, name="book.epub", members=None, stdout=None, stderr=None):
        """Converts a recipe book with the test double; returns (book path, output bytes)."""
        book = self.tmp / name
        write_recipe(book, tiny_members() if members is None else members,
                     stdout=fixture_text("tiny", "stdout.txt") if stdout is None else stdout,
                     stderr=fixture_text("tiny", "stderr.txt") if stderr is None else stderr)
        result = run_with_fake(str(book), *options)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        return book, (self.tmp / (name + ".html")).read_bytes()

    def expected(self, document, book, output):
        """The document with its placeholders filled: the input size, and the
        two web addresses whose hosts are the program's own choice (checked
        here for the path that is fixed)."""
        text = document.replace(b"@SIZE@", str(os.path.getsize(book)).encode())
        text = text.replace(b"@VERSION@", VERSION.encode())
        notch = re.search(rb'to the "safe area": (https://[A-Za-z0-9.-]+/the-notch-and-css/) -->\n', output)
        self.assertIsNotNone(notch, "viewport comment with the article's address")
        text = text.replace(b"@NOTCH_URL@", notch.group(1))
        return text


# The page settings given, and how each changes the document of the defaults.
SETTINGS = [
    ("--base-font-size", "18px", "--base-font-size: 15px;"),
    ("--base-font-family", "Literata, serif", "--base-font-family: sans-serif;"),
    ("--monospace-font-family", "'Fira Mono', monospace", "--monospace-font-family: monospace;"),
    ("--min-font-size", "0.9rem", "--min-font-size: 13px;"),
    ("--min-line-height", "1.5", "--min-line-height: 1.53333333;"),
    ("--inside-margin-when-wide", "3em", "--inside-margin-when-wide: 32px;"),
    ("--inside-margin-when-narrow", "1em", "--inside-margin-when-narrow: 16px;"),
    ("--outside-bgcolor", "rgb(0 0 0 / 50%)", "--outside-bgcolor: #888;"),
    ("--inside-bgcolor", "unset", "--inside-bgcolor: #e9e9e9;"),
]
STYLE_END = "\n</style>\n\n\n<title>"
# The text-fragments-polyfill package's built file at the version the program embeds, and the
# loader of --text-fragments-polyfill unpkg that fetches it with its hash.
PINNED = "https://unpkg.com/text-fragments-polyfill@5.4.0/dist/text-fragments.js"
LOADER = ("\nif (!('fragmentDirective' in Location.prototype) && !('fragmentDirective' in document)) {\n"
          "    const script = document.createElement('script');\n"
          "    script.type = 'module';\n"
          f"    script.src = '{PINNED}';\n"
          "    script.integrity = 'sha256-EcvC8rHRmVmInElT/vW+2B+pqohMkxnWyuc3/jqq0qk=';\n"
          "    script.crossOrigin = 'anonymous';\n"
          "    document.head.append(script);\n}\n")


def hash_source(script_text):
    """How a security policy allows the script of this text: its SHA-256 digest in Base64."""
    digest = base64.b64encode(hashlib.sha256(script_text.encode()).digest()).decode()
    return f"'sha256-{digest}'"


class WholeDocument(DocumentTest):
    def test_whole_documents_match_the_hand_written_file(self):
        """defaults.html is written by hand; the other documents are it with
        the edits that their options make, each spelled out here."""
        settings_edits = [(old, old.split(":")[0] + ": " + value + ";")
                          for _, value, old in SETTINGS]
        cases = [
            ("defaults", ["--text-fragments-polyfill", "none"], []),
            ("page settings", [
                "--text-fragments-polyfill", "none",
                *[arg for option, value, _ in SETTINGS for arg in (option, value)],
                "--max-width", " 40em ",
                "--append-head", '<link rel="icon" href="data:,">',
            ], settings_edits + [
                ("    max-width: 5in;", "    max-width:  40em ;"),
                ("calc(16px + 5in + 16px)", "calc(1em +  40em  + 1em)"),
                (STYLE_END, '\n</style>\n\n<link rel="icon" href="data:,">\n<title>'),
            ]),
            ("unpkg loader", ["--text-fragments-polyfill", "unpkg",
                              "--append-head", '<meta name="x" content="y">'], [
                (STYLE_END, '\n</style>\n\n<script type="module">' + LOADER + "</script>\n"
                 '\n<meta name="x" content="y">\n<title>'),
                # The loader by its hash, and the one file it loads by its address.
                ("    script-src 'none';", f"    script-src {hash_source(LOADER)} {PINNED};"),
            ]),
            ("an inline script of the extra head", [
                "--text-fragments-polyfill", "none", "--append-head", "<script>mine()</script>"], [
                (STYLE_END, "\n</style>\n\n<script>mine()</script>\n<title>"),
                ("    script-src 'none';", f"    script-src {hash_source('mine()')};"),
            ]),
        ]
        defaults = fixture_text("document", "defaults.html")
        for name, options, edits in cases:
            with self.subTest(name):
                for old in self.tmp.iterdir():
                    old.unlink()
                want = defaults
                for old, new in edits:
                    self.assertEqual(want.count(old), 1, old)
                    want = want.replace(old, new)
                book, output = self.convert(*options)
                self.assertEqual(output.decode(), self.expected(want.encode(), book, output).decode())

    def test_inline_polyfill_is_the_default_and_sits_after_the_style_element(self):
        book, output = self.convert()
        _, _, after_style = split_output(output)
        self.assertTrue(after_style.startswith(b'\n<script type="module">\n'), after_style[:80])
        start = len(b'\n<script type="module">\n')
        end = after_style.index(b"\n</script>\n")
        script = after_style[start:end]
        lines = script.split(b"\n")
        # 32 lines, each ended by a line feed: the last piece after the split is empty.
        self.assertEqual(len(lines), 33)
        self.assertEqual(lines[32], b"")
        self.assertEqual(lines[0], b"// Only load the polyfill in browsers that need it.")
        self.assertEqual(lines[1], GUARD)
        for number in (3, 11, 27, 29, 31):
            self.assertEqual(lines[number - 1], b"", number)
        for number in range(4, 11):
            self.assertTrue(lines[number - 1].startswith(b"//"), number)
        self.assertEqual((lines[4], lines[7]), (b"//", b"//"))
        self.assertEqual(lines[29], b"// end of dist/text-fragments.js")
        self.assertEqual(lines[31], b"}")
        self.assertNotIn(b"</script", script)
        self.assertNotIn(b"<!--", script)
        self.assertTrue(after_style[: end + len(b"\n</script>\n")].endswith(b"}\n\n</script>\n"))
        # The page's policy lets it run by the hash of its text, and no other script.
        text = after_style[len(b'\n<script type="module">'):end + 1].decode()
        self.assertIn(f"\n    script-src {hash_source(text)};\n".encode(), output)
        self.assertEqual(after_style[end + len(b"\n</script>\n"):],
                         b'\n\n<title>T</title></head><body><a id="tavrel-skip-cover"></a><p>Hi</p></body></html>')


class HeaderComment(DocumentTest):
    def test_standard_error_line_count(self):
        cases = [
            ("empty", "", "1", "\t\t"),
            ("one line and a line feed", "one\n", "2", "\t\tone\n\t\t"),
            ("two lines, no final line feed", "one\ntwo", "2", "\t\tone\n\t\ttwo"),
            ("invalid UTF-8 replaced", None, "1", "\t\tcaf\ufffd!"),
        ]
        for name, stderr, count, block in cases:
            with self.subTest(name):
                for old in self.tmp.iterdir():
                    old.unlink()
                if stderr is None:
                    book = self.tmp / "book.epub"
                    write_recipe(book, tiny_members(), stderr_base64="Y2Fm6SE=")  # b"caf\xe9!"
                    result = run_with_fake(str(book), "--text-fragments-polyfill", "none")
                    self.assertEqual(result.returncode, 0, result.stderr)
                    output = (self.tmp / "book.epub.html").read_bytes()
                else:
                    _, output = self.convert("--text-fragments-polyfill", "none", stderr=stderr)
                want = ("\n\n\tcalibre stderr output (lines: %s):\n%s\n\n\tcalibre conversion log:\n"
                        % (count, block)).encode()
                self.assertIn(want, output)

    def test_comment_terminators_are_broken_up_everywhere(self):
        metadata = fixture_text("tiny", "metadata.opf").replace("<package", "<!-- made by hand -->\n<package")
        members = tiny_members(**{"metadata.opf": metadata, "a-->b.png": "x",
                                  "style.css": ".x {\n    font-family: \"A-->B\"\n    }\n"})
        _, output = self.convert("--text-fragments-polyfill", "none", name="a-->b.epub", members=members,
                                 stdout="Parsing -->\n")
        header, _, _ = split_output(output)
        text = header.decode()
        self.assertIn("\n\toriginal file name: a" + BREAK + "b.epub\n", text)
        self.assertIn("\n\tmetadata.opf:\n\t\t<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "\t\t<!-- made by hand " + BREAK + "\n\t\t<package", text)
        self.assertIn("(count: 1):\n\t\ta" + BREAK + "b.png\n\tnote:", text)
        self.assertIn("\t\tunknown (count: 1):\n\t\t\t\"A" + BREAK + "B\"\n\t\tserif (count: 0):\n", text)
        self.assertIn("\n\n\tcalibre conversion log:\n\t\tParsing " + BREAK + "\n\t\t\n-->\n", text)
        self.assertEqual(text.count("-->"), 1, "only the comment's own end")
        self.assertTrue(text.endswith("\n-->\n"))

    def test_discarded_and_missing_names_are_sorted_byte_wise(self):
        index = ('<html><head><title>T</title></head><body><p>Hi</p>'
                 '<img src="z.png"><img src="B.png"><img src="z.png"></body></html>')
        members = tiny_members(**{"index.html": index, "a.png2": "x", "a.png": "x", "Images/b.png": "x",
                                  "a-->b.png": "x"})
        _, output = self.convert("--text-fragments-polyfill", "none", members=members)
        header, _, _ = split_output(output)
        self.assertIn(
            ("\n\tHTMLZ files which were discarded because they were not referenced by the HTML (count: 4):\n"
             "\t\tImages/b.png\n\t\ta" + BREAK + "b.png\n\t\ta.png\n\t\ta.png2\n"
             "\tnote: if this is just one image, it is typically because Calibre erroneously duplicated the"
             " cover image.\n\n"
             "\tfiles which were referenced but missing in the HTMLZ (count: 2):\n"
             "\t\tB.png\n\t\tz.png\n\n\tfont stacks:\n").encode(),
            header)


if __name__ == "__main__":
    unittest.main()
