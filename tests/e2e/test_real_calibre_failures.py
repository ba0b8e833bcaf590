"""The books the real Calibre stops on, through the real binary and the real
ebook-convert: each report says the cause in one plain line over the
traceback's last line, in a dozen lines at most."""
import shutil
import subprocess
import unittest
import zipfile

from epub_books import drm_book, empty_spine_book, text_book
from support.outputs import OUTPUT_START_PATTERN
from support.program import run_tavrel
from support.report import failure_report, quoted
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

    def converted(self, book, target):
        """`book` turned into `target` by ebook-convert itself."""
        subprocess.run(["ebook-convert", str(book), str(target)], capture_output=True, check=True,
                       timeout=600, env={"PATH": "/usr/bin:/bin", "TMPDIR": str(self.tmp)})
        return target

    def test_empty_and_cut_short_mobi_azw3_and_fb2_are_said_plainly(self):
        whole = text_book(self.tmp / "whole.epub")
        damaged = "the file is damaged or cut short: Calibre could not read it to its end"
        cases = []
        for extension, cut, last_line in (
                ("mobi", 200, "struct.error: unpack requires a buffer of "),
                ("azw3", 2000, "ValueError: KF8 does not have a valid FDST record"),
                ("fb2", 8, "lxml.etree.XMLSyntaxError: Malformed declaration expecting version, "
                           "line 1, column 7")):
            made = self.converted(whole, self.tmp / f"whole.{extension}")
            empty = self.tmp / f"empty.{extension}"
            empty.write_bytes(b"")
            short = self.tmp / f"cut.{extension}"
            short.write_bytes(made.read_bytes()[:cut])
            cases += [(empty, "the file is empty", None), (short, damaged, last_line)]
        for book, cause, last_line in cases:
            with self.subTest(book.name):
                report = self.report(book)
                self.assertTrue(report.startswith(
                    f"Error: failed to convert input file {quoted(book)}\n\nCaused by:\n"
                    f"    0: {cause}\n    1: ebook-convert failed with exit status 1: "), report)
                if last_line:
                    self.assertIn(f"exit status 1: {last_line}", report)
                self.assertEqual(report.count("\n"), 6, report)

    def test_a_book_without_an_extension_converts_as_its_first_block_says(self):
        whole = text_book(self.tmp / "whole.epub")
        odt = self.tmp / "text.odt"
        with zipfile.ZipFile(odt, "w") as archive:
            archive.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
            office = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
            archive.writestr("META-INF/manifest.xml", (
                '<?xml version="1.0"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:'
                'opendocument:xmlns:manifest:1.0"><manifest:file-entry manifest:full-path="/" '
                'manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                '<manifest:file-entry manifest:full-path="content.xml" '
                'manifest:media-type="text/xml"/></manifest:manifest>'))
            archive.writestr("meta.xml", f'<?xml version="1.0"?><office:document-meta {office}/>')
            archive.writestr("content.xml", (
                f'<?xml version="1.0"?><office:document-content {office} xmlns:text="urn:oasis:'
                'names:tc:opendocument:xmlns:text:1.0"><office:body><office:text><text:p>The '
                "rain in Spain.</text:p></office:text></office:body></office:document-content>"))
        books = [whole, odt] + [self.converted(whole, self.tmp / f"whole.{extension}")
                                for extension in ("mobi", "azw3", "fb2", "docx")]
        (self.tmp / "tmp").mkdir()
        for book in books:
            bare = self.tmp / ("no extension " + book.suffix[1:])
            shutil.copyfile(book, bare)
            with self.subTest(bare.name):
                result = run_tavrel(str(bare), env={"TMPDIR": str(self.tmp / "tmp")})
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                output = bare.with_name(bare.name + ".html").read_bytes()
                self.assertRegex(output, OUTPUT_START_PATTERN)
                self.assertIn(f"original file name: {bare.name}\n".encode(), output)
                self.assertIn(b"rain in Spain" if book == odt else b"<p", output)
        self.assertEqual(list((self.tmp / "tmp").iterdir()), [])
        # One that is none of those: the cause in one line.
        unknown = self.tmp / "notes"
        unknown.write_text("Some notes, no book.")
        self.assertEqual(self.report(unknown), (
            f"Error: failed to convert input file {quoted(unknown)}\n\nCaused by:\n"
            "    0: Calibre cannot tell the book's format: its name has no extension, and its "
            "first bytes are none of EPUB, MOBI, AZW3, FB2, DOCX or ODT; give it the extension "
            "of its format\n"
            "    1: ebook-convert failed with exit status 1: ValueError: Input file must have an "
            "extension\n"
            "       (all of its standard error is shown with TAVREL_LOG=debug)\n"))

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
