"""The input book is opened once for the whole conversion: the screening,
the repair of the copy Calibre converts, the language reader, the contents
and the stylesheet's resources all read it through the one descriptor."""
import os
import re
import shutil
import subprocess
import unittest
import zipfile

from epub_books import image_pages_book, jpeg, text_book
from support.program import BIN
from support.recipes import FAKE_EBOOK_CONVERT, write_recipe
from support.scratch import TempDirTest
from test_language import MEMBERS

HAVE_STRACE = shutil.which("strace") is not None
# LeakSanitizer cannot run under a tracer.
SANITIZED = bool(os.environ.get("TAVREL_SANITIZED"))
LINE = re.compile(r"^(\d+) +(\w+)\(")


@unittest.skipUnless(HAVE_STRACE, "strace is not installed")
@unittest.skipIf(SANITIZED, "the sanitized program cannot run under strace")
class InputOpenedOnce(TempDirTest):
    def tavrel_opens(self, book, *options):
        """The calls by which tavrel's own processes opened `book` while it
        converted it; those of the converter it ran are left out."""
        with zipfile.ZipFile(book, "a") as archive:
            archive.write(write_recipe(self.tmp / "recipe.json", MEMBERS), "tavrel-recipe.json")
        trace = self.tmp / "trace.txt"
        result = subprocess.run(
            ["strace", "-f", "-qq", "-o", str(trace), "-e", "trace=open,openat,execve", BIN, str(book), "-f", "-o", str(self.tmp / "out.html"),
             "--ebook-convert", FAKE_EBOOK_CONVERT, *options],
            capture_output=True, env={"PATH": "/usr/bin:/bin"})
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        calls = [(*LINE.match(line).groups(), line) for line in trace.read_text().splitlines()
                 if LINE.match(line)]
        converters = {pid for pid, call, _ in calls[1:] if call == "execve"}
        return [line for pid, call, line in calls
                if call.startswith("open") and pid not in converters and f'"{book}"' in line]

    def test_a_book_calibre_reads_as_it_is(self):
        opens = self.tavrel_opens(text_book(self.tmp / "plain.epub"),
                                  "--inline-stylesheet-resources", "--toc")
        self.assertEqual(len(opens), 1, opens)

    def test_a_book_given_to_calibre_as_a_repaired_copy(self):
        opens = self.tavrel_opens(image_pages_book(self.tmp / "comic.epub", [
            (f"images/p{i}.jpg", "image/jpeg", jpeg(30, 40, (200, 40, 40))) for i in (1, 2)]))
        self.assertEqual(len(opens), 1, opens)


if __name__ == "__main__":
    unittest.main()
