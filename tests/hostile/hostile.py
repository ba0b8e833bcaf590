"""What the hostile-input tests share: a run of the binary over the
ebook-convert test double under /usr/bin/time -v, on hand-built ZIP archives
(support.zip_entries: sizes and counts that zipfile will not write), and the
checks every run must pass: it ends by itself with status 0 or 1, never by a
signal, a failure says why in a report, and its peak memory stays within a
bound the test gives from the input's real size.

Set TAVREL_HOSTILE_REPORT to a file path to have each run's figures appended
to it as one JSON line (docs/performance.md's table is made from them)."""

import json
import os
import re
import resource
import subprocess
import time

from support.program import BIN
from support.recipes import CHILD_PATH, FAKE_EBOOK_CONVERT
from support.report import failure_report
from support.scratch import TempDirTest
from support.zip_entries import MB, plain, write_zip

SANITIZED = bool(os.environ.get("TAVREL_SANITIZED"))
TIME = "/usr/bin/time"


def peak_rss_and_seconds(time_output):
    rss = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", time_output)
    wall = re.search(rb"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)",
                     time_output)
    hours = int(wall.group(1) or 0)
    seconds = hours * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    return int(rss.group(1)) * 1024, seconds


class HostileTest(TempDirTest):
    # Large scratch files go to the disk, not to a tmpfs held in memory.
    scratch_parent = "/var/tmp"
    scratch_prefix = "tavrel-hostile-"

    def setUp(self):
        super().setUp()
        (self.tmp / "tmp").mkdir()

    def convert(self, case, htmlz_path, rss_bound, outcome_pattern=None, seconds_bound=600,
                options=(), address_space=None, converter=None, book_entries=None):
        """Runs tavrel on a book whose conversion yields `htmlz_path`; checks
        the universal properties, the memory bound (bytes) and the time bound;
        returns the CompletedProcess, with .output the output path and .book
        the input path. With `address_space` (bytes) the run has no more
        virtual memory than that, so that an allocation fails early.
        `converter` adds to what the test double is told (such as what it
        prints). With `book_entries` (Entry objects) the book is a ZIP archive
        that holds them beside the test double's recipe, as an EPUB holds
        the fonts that Calibre leaves out of the HTMLZ."""
        book = self.tmp / "book.epub"
        recipe = json.dumps({"htmlz": str(htmlz_path), **(converter or {})})
        if book_entries is None:
            book.write_text(recipe)
        else:
            write_zip(book, [plain("tavrel-recipe.json", recipe.encode())] + list(book_entries))
        output = self.tmp / "book.html"
        report = self.tmp / "time.txt"
        env = {"PATH": CHILD_PATH, "TMPDIR": str(self.tmp / "tmp")}

        def limit():
            if address_space is not None:
                resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

        started = time.monotonic()
        result = subprocess.run([TIME, "-v", "-o", str(report), BIN, "--ebook-convert",
                                 FAKE_EBOOK_CONVERT, "-o", str(output), *options, str(book)], env=env,
                                capture_output=True, timeout=800, preexec_fn=limit)
        elapsed = time.monotonic() - started
        rss, wall = peak_rss_and_seconds(report.read_bytes())
        result.output = output
        result.book = book
        outcome = "output %d bytes" % output.stat().st_size if result.returncode == 0 else (
            result.stderr.decode("utf-8", "replace").strip().splitlines()[-1].strip()
            if result.stderr else "exit %d" % result.returncode)
        self.record(case, htmlz_path, rss, wall, outcome)

        self.assertIn(result.returncode, (0, 1), result.stderr[-2000:])
        if result.returncode == 1:
            report = re.sub(rb"^note: kept the temporary HTMLZ file at [^\n]*\n", b"",
                            result.stderr)
            self.assertTrue(report.startswith(b"Error: failed to convert input file "),
                            result.stderr[-2000:])
            self.assertFalse(output.exists(), "a failed conversion left an output")
        if outcome_pattern is not None:
            self.assertRegex(outcome, outcome_pattern)
        if not SANITIZED:
            self.assertLessEqual(rss, rss_bound, "peak RSS %.1f MB over the bound %.1f MB"
                                 % (rss / MB, rss_bound / MB))
        self.assertLess(elapsed, seconds_bound)
        return result

    def assert_failed_with(self, result, *causes):
        """The run failed with exactly this report over the book of convert()."""
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, failure_report(self.tmp / "book.epub", *causes).decode()))

    def record(self, case, htmlz_path, rss, wall, outcome):
        path = os.environ.get("TAVREL_HOSTILE_REPORT")
        if not path:
            return
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"case": case, "htmlz_bytes": os.path.getsize(htmlz_path),
                                "peak_rss_bytes": rss, "seconds": wall,
                                "outcome": outcome}) + "\n")
