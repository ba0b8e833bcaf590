"""Files that are not regular files where the program reads one: refused with
a clear message instead of blocking the run forever."""
import json
import os
import unittest

from support import TempDirTest, failure_report, quoted, run_with_fake, write_recipe

OPEN_FAILED = "failed to open input file; are the path and permissions correct?"


class NonRegularFiles(TempDirTest):
    def test_a_fifo_as_the_book_is_refused(self):
        book = self.tmp / "book.epub"
        os.mkfifo(book)
        result = run_with_fake(str(book), env={"TMPDIR": str(self.tmp)})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         failure_report(book, OPEN_FAILED, "not a regular file (a FIFO)"))

    def test_a_directory_or_device_as_the_book_is_refused(self):
        directory = self.tmp / "book.epub"
        directory.mkdir()
        for path, cause in ((directory, "Is a directory (os error 21)"),
                            ("/dev/null", "not a regular file (a character device)")):
            with self.subTest(str(path)):
                result = run_with_fake(str(path), "-o", str(self.tmp / "out.html"),
                                       env={"TMPDIR": str(self.tmp)})
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, failure_report(path, OPEN_FAILED, cause))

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
