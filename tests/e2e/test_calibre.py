"""The Calibre step and the HTMLZ loading, through the real binary with the
ebook-convert test double."""

import base64
import glob
import json
import os
import re
import shutil
import subprocess
import unittest

from support import htmlz
from support.program import BIN as TAVREL
from support.recipes import CHILD_PATH, FAKE_EBOOK_CONVERT as FAKE
from support.report import failure_report, quoted
from support.scratch import TempDirTest

RUN_FAILED = (
    "failed to run Calibre ebook-convert: is a directory with ebook-convert in your PATH? "
    '(see also "--ebook-convert" in tavrel --help)'
)


class CalibreStepTest(TempDirTest):
    def setUp(self):
        super().setUp()
        # The program's temporary directory.
        self.temp = self.path("tmp")
        os.mkdir(self.temp)

    def path(self, name):
        return str(self.tmp / name)

    def book(self, content, name="my book.epub"):
        path = self.path(name)
        with open(path, "w") as f:
            json.dump(content, f)
        return path

    def run_tavrel(self, book, ebook_convert=FAKE, extra_env=None, extra_args=()):
        env = {"PATH": CHILD_PATH, "TMPDIR": self.temp, **(extra_env or {})}
        return subprocess.run([TAVREL, "--ebook-convert", ebook_convert, book, *extra_args],
                              env=env, capture_output=True)

    def leftovers(self):
        return [os.path.basename(p) for p in glob.glob(os.path.join(self.temp, "tavrel-*"))]

    def test_missing_program_is_reported_over_the_not_found_error(self):
        book = self.book({})
        result = self.run_tavrel(book, ebook_convert=self.path("no-such-ebook-convert"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         failure_report(book, RUN_FAILED, "No such file or directory (os error 2)"))

    def test_bare_name_is_looked_up_in_the_path(self):
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        os.symlink(FAKE, os.path.join(bin_dir, "ebook-convert"))
        book = self.book({})
        result = self.run_tavrel(book, ebook_convert="ebook-convert",
                                 extra_env={"PATH": bin_dir + ":" + CHILD_PATH})
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_non_zero_exit_shows_the_status_and_standard_error(self):
        book = self.book({"stdout": "dropped", "stderr": "Traceback:\nbad input", "exit": 1})
        result = self.run_tavrel(book)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, failure_report(
            book, "ebook-convert failed with exit status 1:\n\nTraceback:\nbad input"))
        # The converter wrote its HTMLZ before it failed: it goes all the same.
        self.assertEqual(self.leftovers(), [])

    DRM_TRACEBACK = ("Traceback (most recent call last):\n"
                     "  File \"/usr/bin/ebook-convert\", line 21, in <module>\n"
                     "    sys.exit(main())\n"
                     "    raise DRMError(os.path.basename(path))\n"
                     "calibre.ebooks.DRMError: my book.epub\n")

    def test_a_known_error_is_said_plainly_over_the_tracebacks_last_line(self):
        book = self.book({"stderr": self.DRM_TRACEBACK, "exit": 1})
        result = self.run_tavrel(book)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, failure_report(
            book,
            "the book is locked with DRM (digital rights management), which Calibre cannot remove",
            "ebook-convert failed with exit status 1: calibre.ebooks.DRMError: my book.epub\n"
            "(all of its standard error is shown with TAVREL_LOG=debug)"))
        self.assertEqual(self.leftovers(), [])

    def test_with_debug_logging_a_known_error_shows_the_whole_standard_error(self):
        book = self.book({"stderr": self.DRM_TRACEBACK, "exit": 1})
        result = self.run_tavrel(book, extra_env={"TAVREL_LOG": "debug"})
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.endswith(failure_report(
            book,
            "the book is locked with DRM (digital rights management), which Calibre cannot remove",
            "ebook-convert failed with exit status 1:\n\n" + self.DRM_TRACEBACK)[
                len(b"Error: failed to convert input file " + quoted(book).encode()):]))

    def test_an_unknown_traceback_keeps_the_whole_report(self):
        stderr = self.DRM_TRACEBACK.replace("calibre.ebooks.DRMError: my book.epub",
                                            "KeyError: 'content.opf'")
        book = self.book({"stderr": stderr, "exit": 1})
        result = self.run_tavrel(book)
        self.assertEqual(result.stderr, failure_report(
            book, "ebook-convert failed with exit status 1:\n\n" + stderr))

    def test_invalid_utf8_in_standard_error_is_replaced(self):
        book = self.book({"stderr_base64": base64.b64encode(b"caf\xe9!").decode(), "exit": 2})
        result = self.run_tavrel(book)
        self.assertEqual(result.returncode, 1)
        self.assertIn("    caf\ufffd!\n".encode(), result.stderr)
        self.assertIn(b"ebook-convert failed with exit status 2:", result.stderr)

    def test_signal_death_names_the_signal(self):
        book = self.book({"stderr": "dying", "signal": "KILL"})
        result = self.run_tavrel(book)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"ebook-convert was killed by signal SIGKILL (9):", result.stderr)
        self.assertIn(b"    dying", result.stderr)
        self.assertEqual(self.leftovers(), [])

    def test_child_gets_the_fixed_arguments_and_only_the_passed_variables(self):
        record = self.path("record.json")
        book = self.book({"record": record})
        result = self.run_tavrel(book, extra_env={
            "HOME": "/home/reader", "LANG": "de_DE.UTF-8", "CALIBRE_CONFIG_DIRECTORY": "/cfg",
            "TMP": "/var/tmp"})
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(record) as f:
            seen = json.load(f)
        argv = seen["argv"][1:]
        self.assertEqual(argv[0], book)
        # A private folder of its own in the temporary directory.
        self.assertEqual(os.path.dirname(os.path.dirname(argv[1])), self.temp)
        self.assertRegex(argv[1][len(self.temp):], r"^/tavrel-[A-Za-z0-9]{6}/book\.htmlz$")
        self.assertEqual(argv[2:], ["-vv", "--margin-top=0", "--margin-bottom=0", "--margin-left=0",
                                    "--margin-right=0", "--minimum-line-height=0"])
        # Calibre's own temporary files go in the same private folder.
        self.assertEqual(seen["environ"], {"TMP": "/var/tmp", "PATH": CHILD_PATH,
                                           "TMPDIR": os.path.join(os.path.dirname(argv[1]), "calibre")})

    def test_megabytes_on_both_streams_do_not_block_the_child(self):
        # Written stdout first, then stderr: a parent that drains one stream
        # to its end before the other would wait forever.
        line = "x" * 79 + "\n"
        stdout = line * (4 * 1024 * 1024 // len(line))
        stderr = line.replace("x", "e") * (4 * 1024 * 1024 // len(line))
        book = self.book({"stdout": stdout, "stderr": stderr})
        env = {"PATH": CHILD_PATH, "TMPDIR": self.temp}
        result = subprocess.run([TAVREL, "--ebook-convert", FAKE, book], env=env,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr[:500])
        with open(book + ".html", "rb") as f:
            html = f.read()
        lines = stderr.count("\n")
        self.assertIn(b"calibre stderr output (lines: %d):\n" % (lines + 1), html)
        self.assertIn(b"\t\t" + line.encode() + b"\t\t" + line.encode(), html)
        self.assertIn(b"\t\t" + line.replace("x", "e").encode(), html)

    def test_successful_run_leaves_no_temporary_htmlz(self):
        book = self.book({})
        result = self.run_tavrel(book)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.leftovers(), [])

    def test_htmlz_problems_are_reported_and_leave_nothing(self):
        empty = self.path("empty.htmlz")
        open(empty, "wb").close()
        bad_crc = self.path("crc.htmlz")
        with open(bad_crc, "wb") as f:
            f.write(htmlz.corrupt_crc(htmlz.htmlz_bytes(htmlz.minimal_members()), "index.html"))
        no_head = self.path("nohead.htmlz")
        htmlz.write_htmlz(no_head, htmlz.minimal_members(index_html=b"<!DOCTYPE html><html><head>"))
        cases = [
            ("empty", {"htmlz": empty},
             lambda t: ["failed to read the HTMLZ file at %s or parse it as a ZIP file" % quoted(t),
                        "Not a zip archive"]),
            ("CRC mismatch", {"htmlz": bad_crc}, lambda t: ["CRC error"]),
            ("no head", {"htmlz": no_head},
             lambda t: ["index.html in HTMLZ does not start with <html><head>"]),
            ("no style", {"members": {"index.html": "<html><head></head></html>"}},
             lambda t: ["style.css not found in HTMLZ"]),
        ]
        for name, content, causes in cases:
            with self.subTest(name):
                book = self.book(content)
                result = self.run_tavrel(book)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(self.leftovers(), [])
                folder = re.search(rb"tavrel-[A-Za-z0-9]{6}", result.stderr)
                htmlz_path = os.path.join(self.temp, folder.group().decode() if folder else "?",
                                          "book.htmlz")
                self.assertEqual(result.stderr, failure_report(book, *causes(htmlz_path)))
                # Kept on request, and said where.
                result = self.run_tavrel(book, extra_args=["--keep-temporary-htmlz"])
                self.assertEqual(result.returncode, 1)
                left = self.leftovers()
                self.assertEqual(len(left), 1, left)
                kept = os.path.join(self.temp, left[0], "book.htmlz")
                self.assertTrue(os.path.isfile(kept))
                self.assertEqual(result.stderr,
                                 b"note: kept the temporary HTMLZ file at %s\n" % quoted(kept).encode()
                                 + failure_report(book, *causes(kept)))
                shutil.rmtree(os.path.join(self.temp, left[0]))

    def test_no_htmlz_after_success_cannot_be_opened(self):
        book = self.book({"write": False})
        result = self.run_tavrel(book)
        self.assertEqual(result.returncode, 1)
        match = re.search(rb'the HTMLZ file at "([^"]+)" could not be opened', result.stderr)
        self.assertIsNotNone(match, result.stderr)
        self.assertEqual(result.stderr, failure_report(
            book,
            "ebook-convert succeeded, but the HTMLZ file at %s could not be opened"
            % quoted(match.group(1).decode()),
            "No such file or directory (os error 2)"))


if __name__ == "__main__":
    unittest.main()
