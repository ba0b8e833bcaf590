"""A whole library in one run, through the real binary over the ebook-convert
test double: folders searched, outputs planned, several conversions at once,
one failure stopping no other, a summary, and the same command run again
converting only what changed."""
import os
import pathlib
import signal
import subprocess
import time
import unittest

from support import (BIN, FAKE_EBOOK_CONVERT, OUTPUT_START, TempDirTest, failure_report, quoted,
                     run_with_fake, usage_error, write_recipe)
from test_signals import CHILD_PATH, HANG_BOUND, alive, default_signals, wait_for


class Library(TempDirTest):
    def setUp(self):
        super().setUp()
        self.tmpdir = self.tmp / "tmp"
        self.tmpdir.mkdir()
        self.books = self.tmp / "Books"

    def book(self, relative, **recipe):
        path = self.books / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        return write_recipe(path, **recipe)

    def run_tavrel(self, *args):
        return run_with_fake(*map(str, args), env={"TMPDIR": str(self.tmpdir)})

    def outputs(self, folder):
        return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())

    def test_a_folder_gives_its_books_outputs_in_the_same_tree(self):
        for relative in ("a.epub", "SF/b.mobi", "SF/Old/c.azw3"):
            self.book(relative)
        # Passed over: what is no book, hidden, or tavrel's own.
        self.book("notes.txt")
        self.book(".hidden.epub")
        self.book(".cache/d.epub")
        single = self.tmp / "single.html"
        self.assertEqual(self.run_tavrel(self.books / "a.epub", "-o", single).returncode, 0)
        (self.books / "old.epub.html").write_bytes(single.read_bytes())
        out = self.tmp / "Out"
        out.mkdir()
        result = self.run_tavrel(self.books, "-o", out, "-j", "2")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b"converted 3 of 3 books\n"))
        self.assertEqual(self.outputs(out),
                         ["SF/Old/c.azw3.html", "SF/b.mobi.html", "a.epub.html"])
        # Each output is what a run of the book alone writes.
        self.assertEqual((out / "a.epub.html").read_bytes(), single.read_bytes())
        self.assertEqual(list(self.tmpdir.iterdir()), [])

    def test_without_o_each_output_goes_beside_its_book(self):
        a = self.book("a.epub")
        b = self.book("SF/b.mobi")
        result = self.run_tavrel(a, b, "-e")
        self.assertEqual((result.returncode, result.stderr), (0, b"converted 2 of 2 books\n"))
        self.assertTrue((self.books / "a.html").read_bytes().startswith(OUTPUT_START))
        self.assertTrue((self.books / "SF/b.html").read_bytes().startswith(OUTPUT_START))

    def test_an_output_folder_ending_with_a_slash_is_created(self):
        self.book("a.epub")
        out = self.tmp / "new" / "Out"
        result = self.run_tavrel(self.books, "-o", str(out) + "/")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.outputs(out), ["a.epub.html"])

    def test_one_failure_stops_no_other_and_the_summary_names_it(self):
        self.book("a.epub")
        bad = self.book("b.epub", exit=3, stderr="no good\n")
        self.book("c.epub")
        missing = self.books / "missing.epub"
        result = self.run_tavrel(self.books, missing, "-j", "1")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), (
            failure_report(bad, "ebook-convert failed with exit status 3:\n\nno good\n")
            + failure_report(missing, "failed to open input file; are the path and permissions "
                             "correct?", "No such file or directory (os error 2)")
        ).decode() + f"converted 2 of 4 books; 2 failed: {quoted(bad)}, {quoted(missing)}\n")
        self.assertEqual(sorted(p.name for p in self.books.glob("*.html")),
                         ["a.epub.html", "c.epub.html"])

    def test_a_closed_standard_stream_is_the_null_device_for_the_whole_run(self):
        # Started with one of them closed, the program would give that number to the next file
        # it opens, an output among them, and what it writes to the stream (a failure report,
        # the summary) would land there. Looked at while a conversion is under way, with the
        # input book, the pipes and other books' files open.
        for fd in (0, 1, 2):
            with self.subTest(closed=fd):
                pid_file = self.tmp / f"converter{fd}.pid"
                self.book(f"{fd}/a.epub")
                self.book(f"{fd}/b.epub", pid_file=str(pid_file), sleep=300)
                process = subprocess.Popen(
                    [BIN, "--ebook-convert", FAKE_EBOOK_CONVERT, str(self.books / str(fd)),
                     "-j", "2"],
                    env={"PATH": CHILD_PATH, "TMPDIR": str(self.tmpdir)},
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, preexec_fn=lambda: os.close(fd))
                self.addCleanup(lambda p=process: p.poll() is None and p.kill())
                wait_for(pid_file.exists, "ebook-convert")
                wait_for(lambda: (self.books / str(fd) / "a.epub.html").exists(), "a's output")
                self.assertEqual(os.readlink(f"/proc/{process.pid}/fd/{fd}"), "/dev/null")
                process.terminate()
                self.assertEqual(process.wait(timeout=HANG_BOUND), -signal.SIGTERM)

    def test_a_name_with_control_characters_reaches_the_terminal_escaped(self):
        bad = self.book("\x1b]0;owned\x07\nx.epub", exit=1, stderr="no\n")
        self.book("good.epub")
        result = self.run_tavrel(self.books)
        self.assertEqual(result.returncode, 1)
        self.assertNotIn(b"\x1b", result.stderr)
        self.assertNotIn(b"\x07", result.stderr)
        self.assertTrue(result.stderr.endswith(
            b'converted 1 of 2 books; 1 failed: "' + str(self.books).encode()
            + b'/\\u{1b}]0;owned\\u{7}\\nx.epub"\n'), result.stderr)
        self.assertTrue((self.books / "good.epub.html").exists())

    def test_usage_errors_come_before_anything_runs(self):
        record = self.tmp / "record.json"
        a = self.book("x/a.epub", record=str(record))
        b = self.book("y/a.epub", record=str(record))
        out = self.tmp / "Out"
        out.mkdir()
        a_file = self.tmp / "file.html"
        a_file.write_text("x")
        cases = [
            ((a, b, "-o", out), f"{quoted(a)} and {quoted(b)} would both be written to "
             f"{quoted(out / 'a.epub.html')}; convert one of them in a run of its own"),
            ((a, b, "-o", a_file), f"-o {quoted(a_file)}: with several books or a folder, -o "
             "names the folder for the outputs, which must exist, or end with / to be created"),
            ((a, b, "-o", self.tmp / "nowhere"), f"-o {quoted(self.tmp / 'nowhere')}: with "
             "several books or a folder, -o names the folder for the outputs, which must exist, "
             "or end with / to be created"),
            ((a, b, "-o", "-"), "-o -: standard output takes the document of one book; with "
             "several books or a folder, give -o a folder"),
            ((a, b, "--index"), "--index: the index page goes in the output folder; give one "
             "with -o FOLDER"),
        ]
        for args, message in cases:
            with self.subTest(message):
                result = self.run_tavrel(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (2, b"", usage_error(message)))
                self.assertFalse(record.exists())
                self.assertEqual(self.outputs(out), [])

    def test_skip_existing_converts_only_what_is_new_or_changed(self):
        a = self.book("a.epub")
        self.book("b.epub")
        first = self.run_tavrel(self.books, "--skip-existing")
        self.assertEqual(first.stderr, b"converted 2 of 2 books\n")
        again = self.run_tavrel(self.books, "--skip-existing")
        self.assertEqual((again.returncode, again.stderr),
                         (0, b"converted 0 of 2 books, 2 already up to date\n"))
        # A book changed after its output, and a new one.
        later = time.time() + 5
        os.utime(a, (later, later))
        self.book("c.epub")
        third = self.run_tavrel(self.books, "--skip-existing", "-f")
        self.assertEqual((third.returncode, third.stderr),
                         (0, b"converted 2 of 3 books, 1 already up to date\n"))
        # Without it an existing output is refused, book by book.
        plain = self.run_tavrel(self.books / "b.epub", self.books / "c.epub")
        self.assertEqual(plain.returncode, 1)
        self.assertIn(b"already exists; use tavrel -f if you want to overwrite", plain.stderr)

    def test_skip_existing_with_one_book(self):
        a = self.book("a.epub")
        self.assertEqual(self.run_tavrel(a).returncode, 0)
        again = self.run_tavrel(a, "--skip-existing")
        self.assertEqual((again.returncode, again.stdout, again.stderr), (0, b"", b""))

    def test_jobs_run_conversions_at_once(self):
        # When each converter started (its record) and when its book's
        # output was written: orders of events, not durations, so that a
        # loaded machine cannot make the test fail.
        count = 4
        for i in range(count):
            self.book(f"{i}.epub", sleep=2, record=str(self.tmp / f"record{i}.json"))

        def run(jobs):
            for old in list(self.tmp.glob("record*.json")) + list(self.books.glob("*.html")):
                old.unlink()
            result = self.run_tavrel(self.books, "-j", jobs)
            self.assertEqual(result.returncode, 0, result.stderr)
            starts = [(self.tmp / f"record{i}.json").stat().st_mtime_ns for i in range(count)]
            ends = [(self.books / f"{i}.epub.html").stat().st_mtime_ns for i in range(count)]
            return starts, ends

        starts, ends = run(str(count))
        self.assertLess(max(starts), min(ends), "all four ran at once")
        starts, ends = run("1")
        for i in range(count - 1):
            self.assertLessEqual(ends[i], starts[i + 1], "one after the other, in order")


class LibraryInterruption(TempDirTest):
    def test_an_interruption_ends_every_conversion_and_removes_their_files(self):
        tmpdir = self.tmp / "tmp"
        tmpdir.mkdir()
        books = self.tmp / "Books"
        books.mkdir()
        pid_files = []
        for i in range(3):
            pid_file = self.tmp / f"{i}.pid"
            pid_files.append(pid_file)
            write_recipe(books / f"{i}.epub", pid_file=str(pid_file), sleep=300)
        process = subprocess.Popen(
            [BIN, "--ebook-convert", FAKE_EBOOK_CONVERT, "-j", "3", str(books)],
            env={"PATH": CHILD_PATH, "TMPDIR": str(tmpdir)}, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, preexec_fn=default_signals)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        wait_for(lambda: all(p.exists() for p in pid_files), "three ebook-converts")
        pids = [int(p.read_text()) for p in pid_files]
        self.assertEqual(len(list(tmpdir.iterdir())), 3)
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=HANG_BOUND)
        self.assertEqual(process.returncode, -signal.SIGINT)
        # No report of an ended conversion, no summary: the run was stopped.
        self.assertEqual(stderr, b"")
        for pid in pids:
            wait_for(lambda: not alive(pid), "an ebook-convert to end")
        self.assertEqual(list(tmpdir.iterdir()), [])
        self.assertEqual(list(books.glob("*.html")), [])


if __name__ == "__main__":
    unittest.main()
