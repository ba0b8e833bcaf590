"""Books that Calibre 6 refuses as they are, converted with the real Calibre
through the repaired copy that tavrel gives it: three pages of JPEG, two SVG
pages drawn, two SVG pages that show JPEGs, and a book with Japanese file
names and ids stored without the ZIP format's UTF-8 flag. The input is never changed, the copy never lies beside
it, and the header comment says what was repaired."""
import hashlib
import os
import re
import shutil
import unittest

from epub_books import image_pages_book, japanese_book, jpeg, svg, svg_picture, text_book
from support.epub import container_xml
from support.program import run_tavrel
from support.scratch import TempDirTest

# A container that lists another rendition before the package Calibre reads.
TWO_ROOTFILES = container_xml(renditions_before=[("OEBPS/book.pdf", "application/pdf")])

HAVE_CALIBRE = shutil.which("ebook-convert") is not None


def books_in(folder):
    """Every book of the browser test's kinds, written into `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    colours = [(200, 40, 40), (40, 160, 40), (40, 40, 200)]
    return {
        "jpeg pages": image_pages_book(folder / "comic.epub", [
            (f"images/page{i}.jpg", "image/jpeg", jpeg(300, 420, rgb))
            for i, rgb in enumerate(colours, 1)]),
        "svg pages": image_pages_book(folder / "drawn.epub", [
            (f"page{i}.svg", "image/svg+xml", svg(colour, f"Page {i}").encode())
            for i, colour in enumerate(("#f4c0c0", "#c0c0f4"), 1)]),
        "svg pictures": image_pages_book(folder / "cranes.epub", [
            ("pages/crane1.svg", "image/svg+xml",
             svg_picture("xlink:href", "../images/crane1.jpg", "The first crane").encode()),
            ("pages/crane2.svg", "image/svg+xml",
             svg_picture("href", "crane2.jpg", "The second crane").encode())],
            pictures={"images/crane1.jpg": jpeg(300, 420, colours[0]),
                        "pages/crane2.jpg": jpeg(300, 420, colours[2])}),
        "japanese names": japanese_book(folder / "japanese.epub"),
        "two rootfiles": image_pages_book(folder / "renditions.epub", [
            (f"images/page{i}.jpg", "image/jpeg", jpeg(300, 420, rgb))
            for i, rgb in enumerate(colours[:2], 1)], container=TWO_ROOTFILES),
    }


@unittest.skipUnless(HAVE_CALIBRE, "Calibre's ebook-convert is not installed")
class RealCalibreRepairs(TempDirTest):
    def convert(self, book):
        tmpdir = self.tmp / "tmp"
        tmpdir.mkdir(exist_ok=True)
        before = hashlib.sha256(book.read_bytes()).hexdigest()
        beside = set(os.listdir(book.parent))
        output = book.with_name(book.name + ".html")
        result = run_tavrel(str(book), env={"TMPDIR": str(tmpdir)})
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(hashlib.sha256(book.read_bytes()).hexdigest(), before)
        self.assertEqual(set(os.listdir(book.parent)), beside | {output.name})
        self.assertEqual(os.listdir(tmpdir), [])
        return output.read_text(encoding="utf-8")

    def repairs(self, document):
        match = re.search(r"\n\trepaired for Calibre, in a copy that it converted \(count: (\d+)\):"
                          r"\n((?:\t\t.*\n)+)", document)
        self.assertIsNotNone(match)
        lines = [line[2:] for line in match.group(2).splitlines()]
        self.assertEqual(int(match.group(1)), len(lines))
        return lines

    def test_each_image_page_is_wrapped_and_embedded(self):
        books = books_in(self.tmp / "books")
        document = self.convert(books["jpeg pages"])
        self.assertEqual(self.repairs(document), [
            f"page {i}, the image/jpeg OEBPS/images/page{i}.jpg, wrapped in the page "
            f"OEBPS/images/tavrel-page-{i}.xhtml" for i in (1, 2, 3)])
        self.assertEqual(len(re.findall(r'<img [^>]*src="data:image/jpeg;base64,', document)), 3)

    def test_each_svg_page_is_put_in_a_page_of_its_own(self):
        books = books_in(self.tmp / "books")
        document = self.convert(books["svg pages"])
        self.assertEqual(self.repairs(document), [
            f"page {i}, the image/svg+xml OEBPS/page{i}.svg, its markup put in the page "
            f"OEBPS/tavrel-page-{i}.xhtml" for i in (1, 2)])
        self.assertEqual(re.findall(r'<svg [^>]*aria-label="([^"]*)"', document),
                         ["Page 1", "Page 2"])
        self.assertEqual(re.findall(r'<text [^>]*>([^<]*)</text>', document), ["Page 1", "Page 2"])

    def test_the_pictures_of_svg_pages_are_embedded_as_any_pages_are(self):
        books = books_in(self.tmp / "books")
        document = self.convert(books["svg pictures"])
        self.assertEqual(self.repairs(document), [
            f"page {i}, the image/svg+xml OEBPS/pages/crane{i}.svg, its markup put in the page "
            f"OEBPS/pages/tavrel-page-{i}.xhtml" for i in (1, 2)])
        self.assertEqual(re.findall(r'<svg [^>]*aria-label="([^"]*)"', document),
                         ["The first crane", "The second crane"])
        self.assertEqual(len(re.findall(r'<image [^>]*href="data:image/jpeg;base64,', document)), 2)
        self.assertIn("not referenced by the HTML (count: 0)", document)
        self.assertIn("referenced but missing in the HTMLZ (count: 0)", document)

    def test_the_package_calibre_reads_is_the_one_repaired(self):
        # The first rootfile is another rendition; Calibre takes the package.
        books = books_in(self.tmp / "books")
        document = self.convert(books["two rootfiles"])
        self.assertEqual(len(self.repairs(document)), 2)
        self.assertEqual(len(re.findall(r'<img [^>]*src="data:image/jpeg;base64,', document)), 2)

    def test_japanese_names_are_stored_so_that_calibre_reads_them(self):
        books = books_in(self.tmp / "books")
        document = self.convert(books["japanese names"])
        self.assertEqual(self.repairs(document), [
            "the file name OEBPS/第一章.xhtml stored as UTF-8, so that Calibre reads it",
            "the file name OEBPS/第二章.xhtml stored as UTF-8, so that Calibre reads it"])
        self.assertIn("第一章の本文", document)
        self.assertLess(document.index("第一章の本文"), document.index("第二章の本文"))

    def test_a_book_calibre_reads_as_it_is_is_not_copied(self):
        book = text_book(self.tmp / "plain.epub")
        self.assertNotIn("repaired for Calibre", self.convert(book))


if __name__ == "__main__":
    unittest.main()
