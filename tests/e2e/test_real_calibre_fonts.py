"""Fonts that a book obfuscates, with the real Calibre: under
--inline-stylesheet-resources the font embedded is the font itself, its
obfuscation undone (the IDPF algorithm, keyed by the SHA-1 of the unique
identifier without its white space, and Adobe's, keyed by the UUID); without
the option the font asks for nothing and the face keeps its local() name. A
font under real encryption is a DRM lock, which Calibre refuses."""
import base64
import re
import shutil
import unittest

from epub_books import (ADOBE_OBFUSCATION, BOOK_UUID, FONT, IDPF_OBFUSCATION, font_book)
from support.outputs import split_output
from support.program import run_tavrel
from support.scratch import TempDirTest

HAVE_CALIBRE = shutil.which("ebook-convert") is not None


def books_in(folder):
    """The browser test's books, written into `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    return {
        "idpf": font_book(folder / "idpf.epub", IDPF_OBFUSCATION, f"\n    {BOOK_UUID}  \n"),
        "adobe": font_book(folder / "adobe.epub", ADOBE_OBFUSCATION),
    }


@unittest.skipUnless(HAVE_CALIBRE, "Calibre's ebook-convert is not installed")
class RealCalibreFonts(TempDirTest):
    def convert(self, book, *options):
        result = run_tavrel(*options, str(book), "-f", env={"TMPDIR": str(self.tmp)})
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        _, css, _ = split_output(book.with_name(book.name + ".html").read_bytes())
        return css.decode()

    def test_an_obfuscated_font_is_embedded_as_the_font_itself(self):
        font = base64.b64encode(FONT.read_bytes()).decode()
        for name, book in books_in(self.tmp / "books").items():
            with self.subTest(name):
                css = self.convert(book, "--inline-stylesheet-resources")
                self.assertIn('src: local("Keeper Italic Book"), url("data:font/ttf;base64,'
                              f'{font}") format("truetype")', css)

    def test_without_the_option_the_font_asks_for_nothing(self):
        css = self.convert(books_in(self.tmp / "books")["idpf"])
        self.assertIn('    src: local("Keeper Italic Book")\n', css)
        self.assertEqual(re.findall(r"url\(", css), [])

    def test_a_font_under_real_encryption_is_a_drm_lock(self):
        book = font_book(self.tmp / "locked.epub", "http://www.w3.org/2001/04/xmlenc#aes128-cbc")
        result = run_tavrel(str(book), "--inline-stylesheet-resources",
                            env={"TMPDIR": str(self.tmp)})
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"the book is locked with DRM", result.stderr)
        self.assertFalse(book.with_name(book.name + ".html").exists())


if __name__ == "__main__":
    unittest.main()
