"""Files that are not regular files where the program reads one: refused with
a clear message instead of blocking the run forever."""
import json
import os
import unittest

from support.recipes import run_with_fake, write_recipe
from support.report import failure_report, quoted, usage_error
from support.scratch import TempDirTest

OPEN_FAILED = "failed to open input file; are the path and permissions correct?"


class NonRegularFiles(TempDirTest):
    def test_a_fifo_as_the_book_is_refused(self):
        book = self.tmp / "book.epub"
        os.mkfifo(book)
        result = run_with_fake(str(book), env={"TMPDIR": str(self.tmp)})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         failure_report(book, OPEN_FAILED, "not a regular file (a FIFO)"))

    def test_a_device_as_the_book_is_refused(self):
        path = "/dev/null"
        result = run_with_fake(path, "-o", str(self.tmp / "out.html"), env={"TMPDIR": str(self.tmp)})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         failure_report(path, OPEN_FAILED, "not a regular file (a character device)"))

    def test_a_directory_as_the_book_is_a_folder_of_books_and_needs_a_folder_for_output(self):
        directory = self.tmp / "book.epub"
        directory.mkdir()
        output = self.tmp / "out.html"
        result = run_with_fake(str(directory), "-o", str(output), env={"TMPDIR": str(self.tmp)})
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.decode(), usage_error(
            f"-o {quoted(output)}: with several books or a folder, -o names the folder for the "
            "outputs, which must exist, or end with / to be created"))
        self.assertFalse(output.exists())

    def test_a_fifo_at_the_temporary_htmlz_path_is_refused(self):
        record = self.tmp / "record.json"
        book = write_recipe(self.tmp / "book.epub", fifo=True, record=str(record))
        result = run_with_fake(str(book), env={"TMPDIR": str(self.tmp)})
        self.assertEqual(result.returncode, 1)
        htmlz = json.loads(record.read_text(encoding="utf-8"))["argv"][2]
        self.assertEqual(result.stderr, failure_report(
            book, "ebook-convert succeeded, but the HTMLZ file at %s could not be opened" % quoted(htmlz),
            "not a regular file (a FIFO)"))


if __name__ == "__main__":
    unittest.main()
