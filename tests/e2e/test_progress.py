"""Calibre's progress on a terminal, through the real binary with its standard
error on a pseudo-terminal: one line, replaced in place and erased before the
program ends; nothing with --quiet, nothing at all when standard error is no
terminal, and the same output file either way."""
import errno
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time
import tty
import unicodedata
import unittest

from support.program import BIN
from support.recipes import CHILD_PATH, FAKE_EBOOK_CONVERT, run_with_fake, write_recipe
from support.report import failure_report
from support.scratch import TempDirTest

# Far longer than anything here takes; only a hang reaches it.
HANG_BOUND = 60
ERASE = b"\r\x1b[K"
# Calibre's own lines for its quick-start guide, with log lines between; each
# progress line comes on its own, as Calibre's do while it works.
STEPS = [
    {"stdout": "Resolved conversion options\ncalibre version: 6.13.0\n"},
    {"stdout": "1% Converting input to HTML...\n", "sleep": 0.3},
    {"stdout": "Parsing text/titlepage.xhtml ...\n"},
    {"stdout": "34% Running transforms on e-book...\n", "sleep": 0.3},
    {"stdout": "67% Running HTMLZ Output plugin\n", "sleep": 0.3},
    {"stdout": "Output saved to   /tmp/x.htmlz\n"},
]
SHOWN = [b"1% Converting input to HTML...", b"34% Running transforms on e-book...",
         b"67% Running HTMLZ Output plugin"]


# A session leader whose controlling terminal is its standard error, and that
# runs the command as a job of its own in the foreground or the background.
JOB_CONTROL = """
import fcntl, os, subprocess, sys, termios
os.setsid()
fcntl.ioctl(2, termios.TIOCSCTTY, 0)
job = subprocess.Popen(sys.argv[2:], process_group=0)
if sys.argv[1] == "foreground":
    os.tcsetpgrp(2, job.pid)
sys.exit(job.wait())
"""


def default_signals():
    # Whoever runs the tests may have started them with these ignored; the
    # program keeps an ignored signal ignored.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)


def progress_bytes(*lines):
    return b"".join(b"\r" + line + b"\x1b[K" for line in lines)


def screen(received, columns=None):
    """The lines a terminal shows after `received`: "\\r" goes to the line's
    start, "\\x1b[K" erases to its end, "\\n" starts the next line (the
    terminal is raw), other escape sequences (colours) take no place. With
    `columns`, a character that does not fit the line wraps to the next, as a
    terminal with automatic margins does (East Asian wide ones take two)."""
    lines, line, column = [], [], 0
    for token in re.findall(rb"\x1b\[[0-?]*[ -/]*[@-~]|[\x00-\x7f]|[\xc0-\xff][\x80-\xbf]*", received):
        if token == b"\r":
            column = 0
        elif token == b"\n":
            lines.append(line)
            line, column = [], 0
        elif token == b"\x1b[K":
            del line[column:]
        elif token.startswith(b"\x1b"):
            pass
        else:
            char = token.decode("utf-8")
            width = 2 if unicodedata.east_asian_width(char) in "WF" else 1
            if columns is not None and column + width > columns:
                lines.append(line)
                line, column = [], 0
            line[column:column + width] = [char] + [""] * (width - 1)
            column += width
    lines.append(line)
    return ["".join(cells) for cells in lines]


class Terminal(TempDirTest):
    """Runs tavrel with standard error on a pseudo-terminal."""

    def book(self, steps=STEPS, **recipe):
        return write_recipe(self.tmp / "book.epub", steps=steps, **recipe)

    def start(self, *args, columns=80, env=None, job=None, ebook_convert=FAKE_EBOOK_CONVERT):
        """Starts tavrel with standard error on a raw pseudo-terminal of
        `columns` columns; returns the process and the terminal's side. With
        `job` ("foreground" or "background") the terminal is the controlling
        one of a session in which tavrel is that kind of job."""
        master, slave = pty.openpty()
        tty.setraw(slave)  # the bytes as written, "\n" not made "\r\n"
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        command = [BIN, "--ebook-convert", ebook_convert, *map(str, args)]
        if job:
            command = [sys.executable, "-c", JOB_CONTROL, job, *command]
        try:
            process = subprocess.Popen(
                command,
                env={"PATH": CHILD_PATH, "TMPDIR": str(self.tmp), **(env or {})},
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=slave,
                preexec_fn=default_signals)
        finally:
            os.close(slave)
        self.addCleanup(os.close, master)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.addCleanup(process.stdout.close)
        return process, master

    def read(self, master, until=None):
        """What the terminal receives until the program and its own have
        closed it, or only until `until(received)` holds."""
        received = bytearray()
        deadline = time.monotonic() + HANG_BOUND
        while until is None or not until(bytes(received)):
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out; the terminal got %r" % bytes(received))
            if not select.select([master], [], [], left)[0]:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError as e:
                if e.errno != errno.EIO:  # Linux: every writer has closed the terminal
                    raise
                break
            if not chunk:
                break
            received += chunk
        return bytes(received)

    def run_on_terminal(self, *args, columns=80, env=None):
        process, master = self.start(*args, columns=columns, env=env)
        received = self.read(master)
        stdout = process.stdout.read()
        process.wait(timeout=HANG_BOUND)
        return process.returncode, stdout, received


class OnATerminal(Terminal):
    def test_progress_lines_replace_each_other_and_are_erased_at_the_end(self):
        book = self.book()
        status, stdout, received = self.run_on_terminal(book)
        self.assertEqual((status, stdout), (0, b""))
        self.assertEqual(received, progress_bytes(*SHOWN) + ERASE)
        self.assertEqual(screen(received), [""])
        self.assertTrue((self.tmp / "book.epub.html").exists())

    def test_quiet_shows_nothing(self):
        book = self.book()
        self.assertEqual(self.run_on_terminal("--quiet", book), (0, b"", b""))

    def test_a_dumb_terminal_gets_nothing(self):
        # It would show the escape sequence that erases the line as text.
        book = self.book()
        self.assertEqual(self.run_on_terminal(book, env={"TERM": "dumb"}), (0, b"", b""))
        self.assertEqual(self.run_on_terminal("-f", book, env={"TERM": "xterm-256color"}),
                         (0, b"", progress_bytes(*SHOWN) + ERASE))

    def test_nothing_at_all_when_standard_error_is_no_terminal(self):
        book = self.book()
        for options in ([], ["--quiet"]):
            with self.subTest(options=options):
                result = run_with_fake(*options, "-f", str(book))
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_the_output_file_is_the_same_with_and_without_the_line(self):
        book = self.book()
        outputs = {}
        for name, run in [
            ("terminal", lambda out: self.run_on_terminal(book, "-o", out)),
            ("terminal, quiet", lambda out: self.run_on_terminal("--quiet", book, "-o", out)),
            ("no terminal", lambda out: (run_with_fake(str(book), "-o", str(out)).returncode,)),
        ]:
            out = self.tmp / (name.replace(", ", "-").replace(" ", "-") + ".html")
            self.assertEqual(run(out)[0], 0, name)
            outputs[name] = out.read_bytes()
        self.assertIn(b"34% Running transforms on e-book...", outputs["terminal"])
        self.assertEqual(outputs["terminal"], outputs["terminal, quiet"])
        self.assertEqual(outputs["terminal"], outputs["no terminal"])

    def test_cut_to_the_width_by_characters(self):
        cases = [
            # 80 columns leave 79 for the line.
            (80, "12% " + "x" * 100, "12% " + "x" * 75),
            # "é" is two bytes but one column.
            (20, "12% " + "\u00e9" * 30, "12% " + "\u00e9" * 15),
            # A wide character takes two columns and is never cut in half.
            (12, "5% " + "\u66f8" * 10, "5% " + "\u66f8" * 4),
            # Wide ones that a table of blocks missed: a yo-yo and a hot beverage.
            (10, "5% " + "\U0001fa80\u2615" * 5, "5% " + "\U0001fa80\u2615" + "\U0001fa80"),
        ]
        for columns, line, want in cases:
            with self.subTest(columns=columns, line=line):
                book = self.book(steps=[{"stdout": line + "\n", "sleep": 0.2}])
                status, _, received = self.run_on_terminal("-f", book, columns=columns,
                                                           env={"LC_ALL": "C.UTF-8"})
                self.assertEqual(status, 0)
                self.assertEqual(received, progress_bytes(want.encode()) + ERASE)
                # The line never wrapped: the screen is clean once tavrel is done.
                self.assertEqual(screen(received, columns), [""])

    def test_a_terminal_whose_locale_encodes_no_utf8_gets_ascii_only(self):
        # An 8-bit terminal reads the second byte of "\u011b" (C4 9B) as CSI.
        line = "50% P\u0159evod \u011b \U0001fa80 \u2615"
        for env, shown in [({"LC_ALL": "C"}, b"50% P?evod ? ? ?"),
                           ({"LANG": "C.UTF-8", "LC_ALL": "POSIX"}, b"50% P?evod ? ? ?"),
                           ({"LANG": "C.UTF-8"}, line.encode())]:
            with self.subTest(env=env):
                book = write_recipe(self.tmp / "kniha \u011b.epub", exit=1, stderr="chyba\n",
                                    steps=[{"stdout": line + "\n", "sleep": 0.2}])
                status, _, received = self.run_on_terminal(book, env=env)
                self.assertEqual(status, 1)
                report = failure_report(book, "ebook-convert failed with exit status 1:\n\n"
                                              "chyba\n")
                if shown != line.encode():
                    report = report.replace("\u011b".encode(), b"?")
                self.assertEqual(received, progress_bytes(shown) + ERASE + report)

    def test_a_books_escape_sequences_never_reach_the_terminal(self):
        # A title in the progress text that sets the window title, clears the
        # screen, colours, moves the cursor and sends a C1 control sequence.
        hostile = ("50% Converting \x1b]0;owned\x07\x1b[2J\x1b[31mMy\x1b[0m \x1b[5;5HTitle"
                   "\u009b2J\x08\x08\x7f\r\u202e!")
        book = self.book(steps=[{"stdout": hostile + "\n", "sleep": 0.2}])
        status, _, received = self.run_on_terminal(book)
        self.assertEqual(status, 0)
        self.assertEqual(received, progress_bytes(b"50% Converting My Title!") + ERASE)

    def test_a_failure_report_starts_on_a_clean_line(self):
        book = self.book(steps=STEPS[:2], stderr="bad input\n", exit=1)
        status, stdout, received = self.run_on_terminal(book)
        self.assertEqual((status, stdout), (1, b""))
        report = failure_report(book, "ebook-convert failed with exit status 1:\n\nbad input\n")
        self.assertEqual(received, progress_bytes(SHOWN[0]) + ERASE + report)
        # Nothing of the progress line is left beside the report.
        self.assertEqual(screen(received), screen(report))

    def test_log_lines_start_on_a_clean_line(self):
        book = self.book()
        status, _, received = self.run_on_terminal(book, env={"TAVREL_LOG": "debug"})
        self.assertEqual(status, 0)
        self.assertTrue(received.startswith(progress_bytes(*SHOWN) + ERASE + b"\x1b[2m"), received)
        lines = screen(received)
        self.assertEqual(len(lines), 2)
        self.assertRegex(lines[0], r"^\d{4}-\d\d-\d\dT[\d:.]+Z DEBUG tavrel: files inside htmlz ")
        self.assertEqual(lines[1], "")

    def test_only_the_foreground_job_shows_the_line(self):
        # A pause first, so that the job is in the foreground before the first line.
        book = self.book(steps=[{"stdout": "", "sleep": 0.3}] + STEPS)
        for job, want in [("foreground", progress_bytes(*SHOWN) + ERASE), ("background", b"")]:
            with self.subTest(job):
                process, master = self.start("-f", book, job=job)
                received = self.read(master)
                process.wait(timeout=HANG_BOUND)
                self.assertEqual(process.returncode, 0)
                self.assertEqual(received, want)

    def test_an_interruption_erases_the_line(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(sig).name):
                book = self.book(steps=STEPS[:2], sleep=300)
                process, master = self.start("-f", book)
                shown = self.read(master, until=lambda got: got.endswith(b"\x1b[K"))
                self.assertEqual(shown, progress_bytes(SHOWN[0]))
                process.send_signal(sig)
                received = shown + self.read(master)
                process.wait(timeout=HANG_BOUND)
                self.assertEqual(process.returncode, -sig)
                self.assertEqual(received, progress_bytes(SHOWN[0]) + ERASE)
                self.assertEqual(screen(received), [""])


QUICK_START = "/usr/share/calibre/quick_start/eng.epub"


@unittest.skipUnless(shutil.which("ebook-convert") and os.path.exists(QUICK_START),
                     "Calibre is not installed")
class WithCalibre(Terminal):
    def test_calibres_own_progress_lines(self):
        process, master = self.start(QUICK_START, "-o", self.tmp / "eng.html",
                                     ebook_convert=shutil.which("ebook-convert"))
        received = self.read(master)
        process.wait(timeout=HANG_BOUND)
        self.assertEqual(process.returncode, 0, received)
        shown = re.findall(rb"\r([^\r\x1b]*)\x1b\[K", received)
        self.assertEqual(shown[0], b"1% Converting input to HTML...")
        self.assertIn(b"34% Running transforms on e-book...", shown)
        self.assertEqual(shown[-1], b"")
        self.assertTrue(all(re.match(rb"\d+% \S", line) for line in shown[:-1]), shown)
        self.assertEqual(screen(received), [""])


if __name__ == "__main__":
    unittest.main()


class BatchOnATerminal(Terminal):
    def test_the_line_counts_the_books_done_and_shows_calibres_percentage(self):
        books = self.tmp / "Books"
        books.mkdir()
        for name in ("a.epub", "b.epub"):
            write_recipe(books / name, steps=STEPS)
        status, stdout, received = self.run_on_terminal(books, "-j", "1")
        self.assertEqual((status, stdout), (0, b""))
        percents = [line.split(b" ")[0] for line in SHOWN]
        lines = []
        # The time left is known once a book has been converted.
        for counts, name in ((b"[0/2 done, 1 running]", b"a.epub"),
                             (b"[1/2 done, 1 running, less than a minute left]", b"b.epub")):
            book = counts + b" " + name
            lines += [book] + [book + b": " + percent for percent in percents]
        self.assertEqual(received,
                         progress_bytes(*lines) + ERASE + b"converted 2 of 2 books\n")
        self.assertEqual(screen(received), ["converted 2 of 2 books", ""])

    def test_a_failure_report_stands_on_lines_of_its_own(self):
        books = self.tmp / "Books"
        books.mkdir()
        bad = write_recipe(books / "a.epub", steps=STEPS[:2], exit=1, stderr="no\n")
        write_recipe(books / "b.epub", steps=STEPS[:2])
        status, _, received = self.run_on_terminal(books, "-j", "1")
        self.assertEqual(status, 1)
        report = failure_report(bad, "ebook-convert failed with exit status 1:\n\nno\n")
        first = b"[0/2 done, 1 running] a.epub"
        second = b"[1/2 done, 1 running, less than a minute left] b.epub"
        self.assertEqual(received, progress_bytes(first, first + b": 1%")
                         + ERASE + report
                         + progress_bytes(second, second + b": 1%")
                         + ERASE + b"converted 1 of 2 books; 1 failed: " + b'"'
                         + str(bad).encode() + b'"\n')
