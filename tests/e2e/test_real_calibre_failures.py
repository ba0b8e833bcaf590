"""The books the real Calibre stops on, through the real binary and the real
ebook-convert: each report says the cause in one plain line over the
traceback's last line, in a dozen lines at most."""
import shutil
import unittest
import zipfile

from epub_books import drm_book, empty_spine_book, text_book
from support.program import run_tavrel
from support.report import failure_report
from support.scratch import TempDirTest

HAVE_CALIBRE = shutil.which("ebook-convert") is not None


@unittest.skipUnless(HAVE_CALIBRE, "Calibre's ebook-convert is not installed")
class RealCalibreFailures(TempDirTest):
    def report(self, book):
        result = run_tavrel(str(book), "-o", str(self.tmp / "out.html"),
                            env={"TMPDIR": str(self.tmp)})
        self.assertEqual(result.returncode, 1)
        self.assertFalse((self.tmp / "out.html").exists())
        return result.stderr.decode()

    def test_each_known_failure_is_said_plainly(self):
        truncated = self.tmp / "cut.epub"
        text_book(self.tmp / "whole.epub")
        # Cut in the middle of a page's data, past the package.
        with zipfile.ZipFile(self.tmp / "whole.epub") as whole:
            page = whole.getinfo("OEBPS/nav.xhtml")
        cut = page.header_offset + 30 + len(page.filename) + page.compress_size // 2
        truncated.write_bytes((self.tmp / "whole.epub").read_bytes()[:cut])
        not_zip = self.tmp / "text.epub"
        not_zip.write_text("hello")
        empty = self.tmp / "empty.epub"
        empty.write_bytes(b"")
        unknown = self.tmp / "book.xyz"
        unknown.write_bytes((self.tmp / "whole.epub").read_bytes())
        cases = [
            (drm_book(self.tmp / "locked.epub"),
             "the book is locked with DRM (digital rights management), which Calibre cannot remove",
             "calibre.ebooks.DRMError: locked.epub"),
            (not_zip, "the file is not the ZIP archive that its extension .epub says",
             "ValueError: Not a ZIP file"),
            (empty, "the file is empty", "ValueError: Not a ZIP file"),
            (truncated, "the file is damaged or cut short: Calibre could not read it to its end",
             "ValueError: Invalid ZIP file, local header is damaged"),
            (unknown, "Calibre does not read files of the type .xyz",
             "ValueError: No plugin to handle input format: xyz"),
            (empty_spine_book(self.tmp / "no pages.epub"),
             "Calibre found no page in the book that it can read (its spine is empty)",
             "calibre.ebooks.oeb.base.OEBError: Spine is empty"),
        ]
        for book, cause, last_line in cases:
            with self.subTest(book.name):
                self.assertEqual(self.report(book), failure_report(
                    book, cause, f"ebook-convert failed with exit status 1: {last_line}\n"
                    "(all of its standard error is shown with TAVREL_LOG=debug)").decode())

    def test_debug_logging_shows_the_whole_traceback(self):
        book = drm_book(self.tmp / "locked.epub")
        result = run_tavrel(str(book), env={"TMPDIR": str(self.tmp), "TAVREL_LOG": "debug"})
        report = result.stderr.decode()
        self.assertIn("    0: the book is locked with DRM", report)
        self.assertIn("       Traceback (most recent call last):\n", report)
        self.assertIn("       calibre.ebooks.DRMError: locked.epub\n", report)
        self.assertGreater(report.count("\n"), 12)


if __name__ == "__main__":
    unittest.main()
