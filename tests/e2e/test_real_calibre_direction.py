"""The way a book's text runs, with the real Calibre: a Japanese book that
turns its pages right to left reads left to right and keeps the vertical
writing its stylesheet gives a page; an Arabic book that declares no
language reads right to left, as most of its pages say."""
import re
import shutil
import unittest

from epub_books import (ARABIC_LINE, JAPANESE_LINE, VERTICAL_LINE, arabic_book_without_language,
                        japanese_vertical_book)
from support.outputs import output_start
from support.program import run_tavrel
from support.scratch import TempDirTest

HAVE_CALIBRE = shutil.which("ebook-convert") is not None


def books_in(folder):
    """The browser test's books, written into `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    return {
        "japanese vertical": japanese_vertical_book(folder / "botchan.epub"),
        "arabic without language": arabic_book_without_language(folder / "garden.epub"),
    }


@unittest.skipUnless(HAVE_CALIBRE, "Calibre's ebook-convert is not installed")
class RealCalibreDirection(TempDirTest):
    def convert(self, book):
        result = run_tavrel(str(book), env={"TMPDIR": str(self.tmp)})
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return book.with_name(book.name + ".html").read_bytes()

    def test_a_japanese_book_turning_its_pages_right_to_left_reads_left_to_right(self):
        output = self.convert(books_in(self.tmp / "books")["japanese vertical"])
        self.assertTrue(output.startswith(output_start("ja")), output[:80])
        text = output.decode()
        self.assertIn(JAPANESE_LINE, text)
        self.assertIn(VERTICAL_LINE, text)
        # The book's own writing mode stays in its stylesheet as it wrote it.
        rule = re.search(r"\n\.tate \{\n(.*?)\n\}", text, re.S)
        self.assertIsNotNone(rule, text)
        self.assertIn("    writing-mode: vertical-rl\n", rule.group(1) + "\n")
        self.assertNotIn("writing-mode", text.replace(rule.group(0), ""))

    def test_an_arabic_book_without_a_language_reads_as_most_of_its_pages_say(self):
        output = self.convert(books_in(self.tmp / "books")["arabic without language"])
        self.assertTrue(output.startswith(output_start(None, "rtl")), output[:80])
        self.assertEqual(output.decode().count(ARABIC_LINE), 2)


if __name__ == "__main__":
    unittest.main()
