"""--open over the ebook-convert test double, with a stand-in for xdg-open on PATH that
records its arguments: the output, or with several books the index page, is handed to the
opener once it is written, by its absolute path alone, so that a name that starts with "-"
reaches it as a file; an opener that fails or is missing leaves a note and the run's status."""
import os
import pathlib
import shutil
import sys
import unittest

from support.program import run_tavrel
from support.recipes import FAKE_EBOOK_CONVERT, write_recipe
from support.report import quoted
from support.scratch import TempDirTest

BOOK = {"index.html": "<html><head><title>T</title></head><body><p>x</p></body></html>",
        "style.css": "", "metadata.opf": "<package/>"}

# Writes each argument on a line of $OPENED, then exits with $OPENER_STATUS (0 by default),
# or stays $OPENER_SLEEP seconds first.
OPENER = """#!/bin/sh
printf '%s\\n' "$@" > "$OPENED"
echo $$ > "$OPENED.pid"
sleep "${OPENER_SLEEP:-0}"
exit "${OPENER_STATUS:-0}"
"""


class Open(TempDirTest):
    def setUp(self):
        super().setUp()
        self.bin = self.tmp / "bin"
        self.bin.mkdir()
        # python3 for the test double, sleep for the stand-in, and no other program: no
        # xdg-open of the machine's.
        os.symlink(os.path.realpath(sys.executable), self.bin / "python3")
        os.symlink(shutil.which("sleep"), self.bin / "sleep")
        self.opened = self.tmp / "opened"

    def opener(self):
        path = self.bin / "xdg-open"
        path.write_text(OPENER)
        path.chmod(0o755)

    def run_open(self, *args, **env):
        full = {"PATH": str(self.bin), "OPENED": str(self.opened), "TMPDIR": str(self.tmp)}
        full.update(env)
        return run_tavrel("--ebook-convert", FAKE_EBOOK_CONVERT, "--open", *args, env=full,
                          cwd=self.tmp)

    def arguments(self):
        return self.opened.read_text().splitlines() if self.opened.exists() else None

    def test_one_book_opens_by_its_absolute_path_even_when_its_name_starts_with_a_dash(self):
        self.opener()
        write_recipe(self.tmp / "-f.epub", members=BOOK)
        r = self.run_open("--", "-f.epub")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.arguments(), [str(self.tmp / "-f.epub.html")])
        self.assertTrue((self.tmp / "-f.epub.html").exists())

    def test_several_books_open_the_index_page_and_nothing_without_it(self):
        self.opener()
        (self.tmp / "Books").mkdir()
        for name in ("a.epub", "b.epub"):
            write_recipe(self.tmp / "Books" / name, members=BOOK)
        r = self.run_open("Books", "-o", "Library/")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIsNone(self.arguments())
        r = self.run_open("Books", "-o", "Library/", "--index", "-f")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.arguments(), [str(self.tmp / "Library" / "index.html")])

    def test_standard_output_has_nothing_to_open(self):
        self.opener()
        write_recipe(self.tmp / "a.epub", members=BOOK)
        r = self.run_open("a.epub", "-o", "-")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith(b"<!DOCTYPE html>"))
        self.assertIsNone(self.arguments())

    def test_an_opener_that_fails_or_is_missing_leaves_a_note_and_the_output(self):
        write_recipe(self.tmp / "a.epub", members=BOOK)
        r = self.run_open("a.epub")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr.decode(),
                         f"note: could not open {quoted('a.epub.html')} in the browser: xdg-open "
                         "was not found; it comes with the desktop (on Debian, the package "
                         "xdg-utils)\n")
        self.opener()
        r = self.run_open("a.epub", "-f", OPENER_STATUS="3")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr.decode(),
                         f"note: could not open {quoted('a.epub.html')} in the browser: xdg-open "
                         "exited with status 3: no browser opened the file\n")
        self.assertTrue((self.tmp / "a.epub.html").exists())

    def test_an_opener_that_stays_is_left_running(self):
        # xdg-open runs a browser in the foreground where it finds no desktop to ask.
        self.opener()
        write_recipe(self.tmp / "a.epub", members=BOOK)
        r = self.run_open("a.epub", OPENER_SLEEP="30")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        pid = int(pathlib.Path(f"{self.opened}.pid").read_text())
        try:
            # Still there, in a session of its own, out of the terminal's reach.
            self.assertEqual(os.getsid(pid), pid)
        finally:
            os.kill(pid, 15)


if __name__ == "__main__":
    unittest.main()
