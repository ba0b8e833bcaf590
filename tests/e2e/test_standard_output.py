"""-o -: the one book's document on standard output, byte for byte what the
file output holds, and nothing there when the conversion fails."""
import os
import subprocess
import sys
import unittest

from support.program import BIN
from support.recipes import FAKE_EBOOK_CONVERT, run_with_fake, write_recipe
from support.report import failure_report
from support.scratch import TempDirTest


class StandardOutput(TempDirTest):
    def run_here(self, *args):
        return run_with_fake(*map(str, args), env={"TMPDIR": str(self.tmp)}, cwd=self.tmp)

    def test_the_document_goes_to_standard_output_as_the_file_has_it(self):
        book = write_recipe(self.tmp / "book.epub", stdout="12% Converting\n", stderr="a note\n")
        for options in ((), ("--toc", "--color-scheme", "dark")):
            with self.subTest(options):
                to_file = self.tmp / "book.html"
                if to_file.exists():
                    to_file.unlink()
                written = self.run_here(book, *options, "-o", to_file)
                self.assertEqual(written.returncode, 0, written.stderr)
                shown = self.run_here(book, *options, "-o", "-")
                self.assertEqual((shown.returncode, shown.stderr), (0, b""))
                self.assertEqual(shown.stdout, to_file.read_bytes())
                self.assertFalse((self.tmp / "-").exists())
        self.assertEqual(sorted(os.listdir(self.tmp)), ["book.epub", "book.html"])

    def test_an_existing_file_named_dash_is_no_obstacle_and_stays(self):
        book = write_recipe(self.tmp / "book.epub")
        (self.tmp / "-").write_text("mine")
        shown = self.run_here(book, "-o", "-")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertTrue(shown.stdout.startswith(b"<!DOCTYPE html>\n"))
        self.assertEqual((self.tmp / "-").read_text(), "mine")

    def test_a_failed_conversion_writes_nothing_there(self):
        book = write_recipe(self.tmp / "book.epub", exit=1, stderr="broken\n")
        shown = self.run_here(book, "-o", "-")
        self.assertEqual((shown.returncode, shown.stdout), (1, b""))
        self.assertEqual(shown.stderr, failure_report(
            book, "ebook-convert failed with exit status 1:\n\nbroken\n"))

    def test_a_reader_that_goes_early_ends_it_quietly(self):
        # As `tavrel book.epub -o - | head`: the document is far larger than
        # what the pipe holds, and the reader goes after its first bytes.
        page = "<html><head></head><body>" + "<p>text</p>\n" * 200000 + "</body></html>"
        book = write_recipe(self.tmp / "book.epub", members={
            "index.html": page, "style.css": "", "metadata.opf": "<package/>"})
        child_path = os.path.dirname(os.path.realpath(sys.executable)) + ":/usr/bin:/bin"
        process = subprocess.Popen([BIN, "--ebook-convert", FAKE_EBOOK_CONVERT, str(book), "-o", "-"],
                                   env={"PATH": child_path, "TMPDIR": str(self.tmp)},
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertTrue(process.stdout.read(100).startswith(b"<!DOCTYPE html>\n"))
        process.stdout.close()
        stderr = process.stderr.read()
        self.assertEqual((process.wait(timeout=120), stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(self.tmp)), ["book.epub"])


if __name__ == "__main__":
    unittest.main()
