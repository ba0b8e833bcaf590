"""--index over the ebook-convert test double: index.html in the output folder
lists every converted book with its title, authors and a small thumbnail of its
cover, each linked to its output; a later run keeps what the page listed and
adds its own books; a page that tavrel did not write is never touched."""
import html
import re
import unittest

from epub_books import png
from support.recipes import run_with_fake, write_recipe
from support.report import quoted, usage_error
from support.scratch import TempDirTest

INDEX_START = re.compile(rb'<!DOCTYPE html>\n<html lang="[^"]+"><head><!--\n\tlibrary index written by tavrel ')


def members(title, authors, cover=None):
    creators = "".join(f"<dc:creator>{html.escape(a)}</dc:creator>" for a in authors)
    guide = '<guide><reference type="cover" href="cover.png"/></guide>' if cover else ""
    opf = ("<?xml version='1.0' encoding='utf-8'?>\n"
           '<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
           '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
           f"<dc:title>{html.escape(title)}</dc:title>{creators}</metadata>{guide}</package>\n")
    book = {"index.html": "<html><head><title>x</title></head><body><p>Text.</p></body></html>",
            "style.css": "", "metadata.opf": opf}
    if cover:
        book["cover.png"] = cover
    return book


def entries(page):
    """(href, title, authors, has a thumbnail) of each book the page lists, in order."""
    found = re.findall(r'<li><a href="([^"]*)"><span class="cover">(<img src="data:image/jpeg;'
                       r'base64,[A-Za-z0-9+/=]+" alt="">|<span class="none"></span>)</span>'
                       r'<span class="title">([^<]*)</span><span class="authors">([^<]*)</span>'
                       r'<span class="file">([^<]*)</span></a></li>', page)
    for href, _, _, _, file in found:
        assert html.unescape(file) == href.rsplit("/", 1)[-1].removesuffix(".html"), (href, file)
    return [(href, html.unescape(title), html.unescape(authors), cover.startswith("<img"))
            for href, cover, title, authors, _ in found]


class LibraryIndex(TempDirTest):
    def setUp(self):
        super().setUp()
        self.books = self.tmp / "Books"
        (self.books / "SF").mkdir(parents=True)
        self.out = self.tmp / "Library"

    def run_tavrel(self, *args):
        return run_with_fake(*map(str, args), env={"TMPDIR": str(self.tmp)})

    def page(self):
        data = (self.out / "index.html").read_bytes()
        self.assertTrue(INDEX_START.match(data), data[:80])
        return data.decode("utf-8")

    def test_the_page_lists_every_converted_book_and_a_later_run_adds_to_it(self):
        write_recipe(self.books / "SF/dune.epub",
                     members=members("Dune", ["Frank Herbert"], png(600, 900, (200, 0, 0))))
        write_recipe(self.books / "emma.epub",
                     members=members("Emma <1815>", ["Jane Austen", "R. W. Chapman"]))
        write_recipe(self.books / "broken.epub", exit=1, stderr="no\n")
        result = self.run_tavrel(self.books, "-o", str(self.out) + "/", "--index")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.endswith(
            f"converted 2 of 3 books; 1 failed: {quoted(self.books / 'broken.epub')} (reports in "
            f"{quoted(self.out / 'tavrel-failures.log')})\n".encode()), result.stderr)
        self.assertEqual(entries(self.page()), [
            ("SF/dune.epub.html", "Dune", "Frank Herbert", True),
            ("emma.epub.html", "Emma <1815>", "Jane Austen and R. W. Chapman", False),
        ])
        self.assertIn("<title>Library</title>", self.page())

        # Another run into the folder, of another book alone: the page keeps
        # the books it listed, and one whose output has gone leaves it.
        other = self.tmp / "Other"
        other.mkdir()
        write_recipe(other / "walden.epub", members=members("Walden", ["Thoreau"]))
        (self.out / "emma.epub.html").unlink()
        again = self.run_tavrel(other, "-o", self.out, "--index")
        self.assertEqual((again.returncode, again.stderr), (0, b"converted 1 of 1 book\n"))
        self.assertEqual(entries(self.page()), [
            ("SF/dune.epub.html", "Dune", "Frank Herbert", True),
            ("walden.epub.html", "Walden", "Thoreau", False),
        ])

    def test_books_left_alone_by_skip_existing_are_listed_too(self):
        write_recipe(self.books / "a.epub", members=members("A", []))
        write_recipe(self.books / "b.epub", members=members("B", []))
        self.out.mkdir()
        self.assertEqual(self.run_tavrel(self.books, "-o", self.out).returncode, 0)
        self.assertFalse((self.out / "index.html").exists())
        later = self.run_tavrel(self.books, "-o", self.out, "--index", "--skip-existing")
        self.assertEqual(later.stderr, b"converted 0 of 2 books, 2 already up to date\n")
        self.assertEqual([e[1] for e in entries(self.page())], ["A", "B"])

    def test_an_index_page_tavrel_did_not_write_is_left_alone(self):
        write_recipe(self.books / "a.epub", members=members("A", []))
        self.out.mkdir()
        mine = self.out / "index.html"
        mine.write_text("<p>my own page</p>")
        result = self.run_tavrel(self.books, "-o", self.out, "--index")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), (
            "Error: failed to write the library's index page\n\nCaused by:\n"
            f"    {quoted(mine)} was not written by tavrel; it is left as it is, and no index is "
            "written\nconverted 1 of 1 book; the index page was not written\n"))
        self.assertEqual(mine.read_text(), "<p>my own page</p>")
        self.assertTrue((self.out / "a.epub.html").exists())

    def test_a_book_whose_output_would_be_the_index_is_refused_before_anything_runs(self):
        record = self.tmp / "record.json"
        book = write_recipe(self.books / "index.epub", record=str(record))
        self.out.mkdir()
        result = self.run_tavrel(book, "-e", "-o", self.out, "--index")
        self.assertEqual((result.returncode, result.stderr.decode()), (2, usage_error(
            f"{quoted(book)} would be written to {quoted(self.out / 'index.html')}, where --index "
            "writes the library's index page; convert it in a run of its own")))
        self.assertFalse(record.exists())
        self.assertEqual(list(self.out.iterdir()), [])

    def test_the_index_is_no_book_to_a_later_search(self):
        write_recipe(self.books / "a.epub", members=members("A", []))
        self.assertEqual(self.run_tavrel(self.books, "-o", self.books, "--index").returncode, 0)
        again = self.run_tavrel(self.books, "--skip-existing", "-o", self.books, "--index")
        self.assertEqual(again.stderr, b"converted 0 of 1 book, 1 already up to date\n"
                                       b"passed over 2 outputs of tavrel\n")


if __name__ == "__main__":
    unittest.main()
