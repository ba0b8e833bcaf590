"""The book stylesheet's resources through the real binary: the pictures it
names become data: URIs by default, and with --inline-stylesheet-resources
its fonts too, from the HTMLZ or from the input book (its obfuscated fonts
revealed, its encrypted ones left out); a font that is not embedded asks for
nothing; and the header lists what was used, what is missing and what was
left out."""
import base64
import os
import re
import shutil
import subprocess
import unittest

from corpus import make_epubs
from support import htmlz
from support.outputs import split_output
from support.program import BIN
from support.recipes import run_with_fake, write_recipe, write_recipe_book
from support.scratch import TempDirTest

INDEX = '<html><head><title>T</title></head><body><ul class="b"><li>x</li></ul></body></html>'
PNG = b"\x89PNG\r\n\x1a\n bullet"
GIF = b"GIF89a background"
TTF = b"\0\1\0\0 a font"
# As Calibre writes it: the font's url() is its path in the original book.
STYLE = (
    "@font-face {\n"
    '    font-family: "Keeper";\n'
    "    src: url(OEBPS/Fonts/Keeper%20Italic.ttf)\n"
    "    }\n"
    ".b {\n"
    "    list-style-image: url(images/000001.png);\n"
    "    line-height: 1.2\n"
    "    }\n"
    ".bg {\n"
    "    background: url( './images/bg.gif?x' ) no-repeat;\n"
    '    font-family: "Keeper"\n'
    "    }\n"
    ".gone {\n"
    "    background-image: url(images/gone.png)\n"
    "    }\n"
)
MEMBERS = {"index.html": INDEX, "style.css": STYLE, "metadata.opf": "<package/>",
           "images/000001.png": PNG, "images/bg.gif": GIF, "images/unused.png": PNG}


def uri(mime, data):
    return 'url("data:%s;base64,%s")' % (mime, base64.b64encode(data).decode())


def header_list(header, title):
    m = re.search(re.escape(title) + rb" \(count: (\d+)\):\n(.*?)\n(?:\n|\tnote:)", header, re.S)
    names = [line.strip() for line in m.group(2).decode().split("\n") if line.strip()]
    return int(m.group(1)), names


DISCARDED = b"HTMLZ files which were discarded because they were not referenced by the HTML"
MISSING = b"files which were referenced but missing in the HTMLZ"


class InlineStylesheetResources(TempDirTest):
    def convert(self, book, *options):
        result = run_with_fake(str(book), "--text-fragments-polyfill", "none", *options)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        output = book.with_name(book.name + ".html")
        header, css, _ = split_output(output.read_bytes())
        output.unlink()
        return header, css.decode()

    def test_by_default_pictures_are_embedded_and_fonts_ask_for_nothing(self):
        book = write_recipe_book(self.tmp / "book.epub", {"OEBPS/Fonts/Keeper Italic.ttf": TTF},
                                 MEMBERS)
        header, css = self.convert(book)
        self.assertEqual(css, (
            '@font-face {\n    font-family: "Keeper";\n}\n'
            ".b {\n    list-style-image: %s;\n"
            "    line-height: max(1.2, var(--min-line-height)); /* tavrel */\n}\n"
            '.bg {\n    background: %s no-repeat;\n    font-family: "Keeper"\n}\n'
            ".gone {\n    background-image: url(images/gone.png)\n}\n")
            % (uri("image/png", PNG), uri("image/gif", GIF)))
        # The pictures the stylesheet uses are not discarded; the font is not looked for.
        self.assertEqual(header_list(header, DISCARDED), (1, ["images/unused.png"]))
        self.assertEqual(header_list(header, MISSING), (1, ["images/gone.png"]))

    def test_members_of_the_htmlz_and_fonts_of_the_input_book_are_embedded(self):
        book = write_recipe_book(self.tmp / "book.epub",
                                 {"OEBPS/Fonts/Keeper Italic.ttf": TTF, "images/gone.png": PNG},
                                 MEMBERS)
        header, css = self.convert(book, "--inline-stylesheet-resources")
        self.assertEqual(css, (
            '@font-face {\n    font-family: "Keeper";\n'
            "    src: %s\n}\n"
            ".b {\n    list-style-image: %s;\n"
            "    line-height: max(1.2, var(--min-line-height)); /* tavrel */\n}\n"
            '.bg {\n    background: %s no-repeat;\n    font-family: "Keeper"\n}\n'
            ".gone {\n    background-image: %s\n}\n")
            % (uri("font/ttf", TTF), uri("image/png", PNG), uri("image/gif", GIF),
               uri("image/png", PNG)))
        self.assertEqual(header_list(header, DISCARDED), (1, ["images/unused.png"]))
        self.assertEqual(header_list(header, MISSING), (0, []))

    def test_a_stack_that_starts_with_the_books_own_face_is_not_replaced(self):
        style = ('@font-face {\n    font-family: "Keeper";\n    src: url(OEBPS/Fonts/k.ttf)\n}\n'
                 'p {\n    font-family: "Keeper", Georgia, serif\n}\n')
        replaced = ('p {\n    font-family: var(--base-font-family); /* was font-family: "Keeper", '
                    'Georgia, serif */ /* tavrel */\n}\n')
        kept = 'p {\n    font-family: "Keeper", Georgia, serif\n}\n'
        members = dict(MEMBERS, **{"style.css": style})
        cases = [
            ("embedded from the input book", {"OEBPS/Fonts/k.ttf": TTF}, ["--inline-stylesheet-resources"], kept),
            ("not embedded without the option", {"OEBPS/Fonts/k.ttf": TTF}, [], replaced),
            ("a face whose font is nowhere", {}, ["--inline-stylesheet-resources"], replaced),
        ]
        for name, book_members, options, want in cases:
            with self.subTest(name):
                book = write_recipe_book(self.tmp / "book.epub", book_members, members)
                header, css = self.convert(book, *options)
                self.assertTrue(css.endswith(want), css)
                # The header lists the stack either way.
                self.assertIn(b'\n\t\tserif (count: 1):\n\t\t\t"Keeper", Georgia, serif\n', header)
                book.unlink()

    def test_what_neither_holds_is_listed_as_missing(self):
        # A JSON recipe is no ZIP archive: the input book is not consulted, as for MOBI.
        book = write_recipe(self.tmp / "book.mobi", MEMBERS)
        header, css = self.convert(book, "--inline-stylesheet-resources")
        # A picture stays as written; a font asks for nothing.
        self.assertIn('@font-face {\n    font-family: "Keeper";\n}\n', css)
        self.assertIn("    background-image: url(images/gone.png)\n", css)
        self.assertIn("list-style-image: %s;" % uri("image/png", PNG), css)
        self.assertEqual(header_list(header, MISSING),
                         (2, ["OEBPS/Fonts/Keeper Italic.ttf", "images/gone.png"]))
        self.assertEqual(header_list(header, DISCARDED), (1, ["images/unused.png"]))

    def test_a_broken_member_of_the_input_book_is_missing_and_the_conversion_goes_on(self):
        book = write_recipe_book(self.tmp / "book.epub", {"OEBPS/Fonts/Keeper Italic.ttf": TTF},
                                 MEMBERS)
        book.write_bytes(htmlz.corrupt_crc(book.read_bytes(), "OEBPS/Fonts/Keeper Italic.ttf"))
        header, css = self.convert(book, "--inline-stylesheet-resources")
        self.assertNotIn("Keeper%20Italic", css)
        self.assertIn(b"\t\tOEBPS/Fonts/Keeper Italic.ttf\n", header)

    def test_a_font_the_input_book_encrypts_is_left_out_and_the_header_says_so(self):
        encryption = ('<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" '
                      'xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData>'
                      '<enc:EncryptionMethod '
                      'Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/><enc:CipherData>'
                      '<enc:CipherReference URI="OEBPS/Fonts/Keeper%20Italic.ttf"/>'
                      '</enc:CipherData></enc:EncryptedData></encryption>')
        container = ('<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
                     '<rootfiles><rootfile full-path="OEBPS/content.opf" '
                     'media-type="application/oebps-package+xml"/></rootfiles></container>')
        opf = ('<package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata/>'
               '<manifest/><spine/></package>')
        book = write_recipe_book(self.tmp / "book.epub", {
            "META-INF/container.xml": container, "META-INF/encryption.xml": encryption,
            "OEBPS/content.opf": opf, "OEBPS/Fonts/Keeper Italic.ttf": b"ciphertext"}, MEMBERS)
        header, css = self.convert(book, "--inline-stylesheet-resources")
        self.assertIn('@font-face {\n    font-family: "Keeper";\n}\n', css)
        self.assertIn(b"\n\n\tfiles of the input book which were left out because they could not "
                      b"be used (count: 1):\n\t\tOEBPS/Fonts/Keeper Italic.ttf: encrypted\n", header)
        self.assertEqual(header_list(header, MISSING), (1, ["images/gone.png"]))

    def test_an_unreadable_htmlz_member_fails_the_conversion(self):
        archive = htmlz.htmlz_bytes(htmlz.Member(name, value) for name, value in MEMBERS.items())
        damaged = self.tmp / "damaged.htmlz"
        damaged.write_bytes(htmlz.corrupt_crc(archive, "images/bg.gif"))
        book = write_recipe(self.tmp / "book.epub", htmlz=str(damaged))
        result = run_with_fake(str(book), "--inline-stylesheet-resources")
        self.assertEqual(result.returncode, 1)
        self.assertFalse((self.tmp / "book.epub.html").exists())
        self.assertIn(b"CRC", result.stderr)

    def test_the_style_element_still_ends_only_at_its_own_end_tag(self):
        style = ".a {\n    content: \"</style><b>x\";\n    background: url(images/000001.png)\n}\n"
        book = write_recipe(self.tmp / "book.epub", dict(MEMBERS, **{"style.css": style}))
        _, css = self.convert(book, "--inline-stylesheet-resources")
        self.assertNotIn("</style", css.lower())
        self.assertIn("background: %s\n" % uri("image/png", PNG), css)


@unittest.skipUnless(shutil.which("ebook-convert"), "Calibre's ebook-convert is not installed")
class WithCalibre(TempDirTest):
    """A real EPUB through the real Calibre: its bullet and background come from the HTMLZ,
    its font, which Calibre leaves out, from the EPUB."""

    def test_bullet_background_and_font_are_embedded_and_nothing_is_missing(self):
        book = make_epubs.drawn_by_css().write(self.tmp)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": str(self.tmp)}
        result = subprocess.run([BIN, "--inline-stylesheet-resources", str(book)],
                                capture_output=True, env=env, timeout=600)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        header, css, _ = split_output(book.with_name(book.name + ".html").read_bytes())
        font = base64.b64encode(make_epubs.FONT.read_bytes()).decode()
        self.assertIn('src: url("data:font/ttf;base64,%s") format("truetype")' % font, css.decode())
        self.assertRegex(css, rb"list-style-image: url\(\"data:image/png;base64,[A-Za-z0-9+/=]+\"\)")
        self.assertRegex(css, rb"background-image: url\(\"data:image/gif;base64,[A-Za-z0-9+/=]+\"\)")
        self.assertNotRegex(css, rb"url\((?!\"data:)")
        self.assertEqual(header_list(header, MISSING), (0, []))
        self.assertEqual(header_list(header, DISCARDED), (0, []))


if __name__ == "__main__":
    unittest.main()
