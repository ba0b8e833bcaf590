"""A whole library in one run, through the real binary over the ebook-convert
test double: folders searched, outputs planned, several conversions at once,
one failure stopping no other, a summary, and the same command run again
converting only what changed."""
import json
import os
import pathlib
import shutil
import signal
import subprocess
import time
import unittest
import zipfile

from support.outputs import OUTPUT_START
from support.program import BIN, run_tavrel
from support.recipes import (FAKE_EBOOK_CONVERT, FAKE_EBOOK_CONVERT_FILES, run_with_fake,
                             write_recipe)
from support.report import failure_report, quoted, usage_error
from support.scratch import TempDirTest
from test_signals import CHILD_PATH, HANG_BOUND, alive, default_signals, wait_for

CALIBRE_MISSING = ("failed to run Calibre ebook-convert: is a directory with ebook-convert in "
                   "your PATH? (see also \"--ebook-convert\" in tavrel --help)")


class LibraryTest(TempDirTest):
    def setUp(self):
        super().setUp()
        self.tmpdir = self.tmp / "tmp"
        self.tmpdir.mkdir()
        self.books = self.tmp / "Books"

    def book(self, relative, **recipe):
        path = self.books / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        return write_recipe(path, **recipe)

    def run_tavrel(self, *args, cwd=None):
        return run_with_fake(*map(str, args), env={"TMPDIR": str(self.tmpdir)}, cwd=cwd)

    def outputs(self, folder):
        return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())

    def unpacked_epub(self, folder, **recipe):
        """An EPUB unpacked into `folder`, its recipe in the member the
        test double reads."""
        (folder / "META-INF").mkdir(parents=True)
        (folder / "OEBPS").mkdir()
        (folder / "mimetype").write_text("application/epub+zip")
        (folder / "META-INF/container.xml").write_text(
            '<?xml version="1.0"?><container version="1.0" '
            'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
            '<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
            "</rootfiles></container>")
        (folder / "OEBPS/content.opf").write_text("<package/>")
        (folder / "OEBPS/chapter.xhtml").write_text("<html/>")
        write_recipe(folder / "tavrel-recipe.json", **recipe)
        return folder


class Library(LibraryTest):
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
                         (0, b"", b"converted 3 of 3 books\n"
                                  b"passed over 1 plain text file\n"
                                  b"passed over 1 output of tavrel\n"
                                  b"passed over 2 hidden files and folders\n"))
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


class UpToDate(LibraryTest):
    def older_than(self, path, reference):
        earlier = reference.stat().st_mtime - 60
        os.utime(path, (earlier, earlier))

    def test_skip_existing_converts_what_is_new_and_replaces_what_changed(self):
        a = self.book("a.epub", stdout="first\n")
        self.book("b.epub")
        first = self.run_tavrel(self.books, "--skip-existing")
        self.assertEqual(first.stderr, b"converted 2 of 2 books\n")
        again = self.run_tavrel(self.books, "--skip-existing")
        self.assertEqual((again.returncode, again.stderr),
                         (0, b"converted 0 of 2 books, 2 already up to date\n"
                             b"passed over 2 outputs of tavrel\n"))
        # A book changed after its output (no -f needed), and a new one.
        write_recipe(a, stdout="second\n")
        self.older_than(self.books / "a.epub.html", a)
        self.book("c.epub")
        third = self.run_tavrel(self.books, "--skip-existing")
        self.assertEqual((third.returncode, third.stderr),
                         (0, b"converted 1 of 3 books, 1 updated, 1 already up to date\n"
                             b"passed over 2 outputs of tavrel\n"))
        self.assertIn(b"second", (self.books / "a.epub.html").read_bytes())
        self.assertEqual(sorted(p.name for p in self.books.iterdir() if ".tavrel-" in p.name), [])
        # Without it an existing output is refused, book by book.
        plain = self.run_tavrel(self.books / "b.epub", self.books / "c.epub")
        self.assertEqual(plain.returncode, 1)
        self.assertIn(b"already exists; use tavrel -f if you want to overwrite", plain.stderr)

    def test_skip_existing_with_one_book(self):
        a = self.book("a.epub", stdout="first\n")
        output = self.books / "a.epub.html"
        self.assertEqual(self.run_tavrel(a).returncode, 0)
        again = self.run_tavrel(a, "--skip-existing")
        self.assertEqual((again.returncode, again.stdout, again.stderr), (0, b"", b""))
        # Changed since: replaced, as the help says, quietly.
        write_recipe(a, stdout="second\n")
        self.older_than(output, a)
        changed = self.run_tavrel(a, "--skip-existing")
        self.assertEqual((changed.returncode, changed.stdout, changed.stderr), (0, b"", b""))
        self.assertIn(b"second", output.read_bytes())
        # Standard output has no file to compare: the book is written there.
        (self.tmp / "-").write_text("newer than any book")
        shown = self.run_tavrel(a, "--skip-existing", "-o", "-", cwd=self.tmp)
        self.assertEqual((shown.returncode, shown.stderr), (0, b""))
        self.assertTrue(shown.stdout.startswith(OUTPUT_START))

    def test_an_unpacked_epub_is_up_to_date_until_one_of_its_files_changes(self):
        folder = self.unpacked_epub(self.books / "Dune")
        out = self.tmp / "Out"
        out.mkdir()
        self.assertEqual(self.run_tavrel(self.books, "-o", out).returncode, 0)
        again = self.run_tavrel(self.books, "-o", out, "--skip-existing")
        self.assertEqual(again.stderr, b"converted 0 of 1 book, 1 already up to date\n")
        later = (out / "Dune.html").stat().st_mtime + 5
        os.utime(folder / "OEBPS/chapter.xhtml", (later, later))
        third = self.run_tavrel(self.books, "-o", out, "--skip-existing")
        self.assertEqual(third.stderr, b"converted 0 of 1 book, 1 updated\n")


class OneBookIntoAFolder(LibraryTest):
    def test_a_folder_for_o_takes_the_output_named_after_the_book(self):
        book = self.book("a.epub")
        lib = self.tmp / "lib"
        lib.mkdir()
        cases = [("an existing folder", [str(lib)], lib / "a.epub.html"),
                 ("an existing folder, -e", [str(lib), "-e"], lib / "a.html"),
                 ("a folder to create", [str(self.tmp / "new" / "lib") + "/"],
                  self.tmp / "new" / "lib" / "a.epub.html")]
        for name, args, output in cases:
            with self.subTest(name):
                result = self.run_tavrel(book, "-o", *args)
                # As a run of one book always ends: no summary.
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertTrue(output.read_bytes().startswith(OUTPUT_START))
        again = self.run_tavrel(book, "-o", lib)
        self.assertEqual(again.returncode, 1)
        self.assertEqual(again.stderr, failure_report(
            book, "output file %s already exists; use tavrel -f if you want to overwrite"
            % quoted(lib / "a.epub.html")))


class WhatTheSearchPassesOver(LibraryTest):
    def test_a_folder_without_books_is_a_failure_that_names_it(self):
        empty = self.tmp / "Empty"
        (empty / "sub").mkdir(parents=True)
        notes = self.tmp / "Notes"
        notes.mkdir()
        for name in ("a.txt", "b.txt", "scan.pdf", "README.md"):
            (notes / name).write_text("x")
        result = self.run_tavrel(empty, notes)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr.decode(),
                         f"Error: no book found in {quoted(empty)}\n"
                         f"Error: no book found in {quoted(notes)}\n"
                         f"converted 0 of 0 books; 2 failed: {quoted(empty)}, {quoted(notes)}\n"
                         "passed over 1 PDF or AZW4 file, which tavrel refuses\n"
                         "passed over 2 plain text files\n"
                         "passed over 1 Markdown file\n")

    def test_web_pages_are_passed_over_and_an_unpacked_epub_is_one_book(self):
        for name in ("page.html", "chapter.xhtml", "old.htm"):
            self.book(name)
        self.book("a.epub")
        self.unpacked_epub(self.books / "SF" / "Dune",
                           copy_input=str(self.tmp / "packed.epub"))
        out = self.tmp / "Out"
        out.mkdir()
        # -e would have mapped each page onto itself.
        result = self.run_tavrel(self.books, "-o", out, "-e")
        self.assertEqual((result.returncode, result.stderr),
                         (0, b"converted 2 of 2 books\n"
                             b"passed over 3 web pages (.html, .htm, .xhtml)\n"))
        self.assertEqual(self.outputs(out), ["SF/Dune.html", "a.html"])
        self.assertIn(b"original file name: Dune\n", (out / "SF/Dune.html").read_bytes())
        # Packed as an EPUB is: mimetype first, stored, then every other file.
        with zipfile.ZipFile(self.tmp / "packed.epub") as packed:
            infos = packed.infolist()
            self.assertEqual(infos[0].filename, "mimetype")
            self.assertEqual(infos[0].compress_type, zipfile.ZIP_STORED)
            self.assertEqual(packed.read("mimetype"), b"application/epub+zip")
            self.assertEqual(sorted(i.filename for i in infos[1:]),
                             ["META-INF/container.xml", "OEBPS/chapter.xhtml",
                              "OEBPS/content.opf", "tavrel-recipe.json"])
            self.assertIsNone(packed.testzip())
        self.assertEqual(list(self.tmpdir.iterdir()), [])

    def test_an_unpacked_epub_given_alone_is_one_book(self):
        folder = self.unpacked_epub(self.tmp / "Dune")
        result = self.run_tavrel(str(folder) + "/")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        self.assertTrue((self.tmp / "Dune.html").read_bytes().startswith(OUTPUT_START))
        self.assertEqual(list(self.tmpdir.iterdir()), [])


def unprivileged():
    """As nobody, so that permissions apply to the program too."""
    default_signals()
    os.setgid(65534)
    os.setuid(65534)


class FoldersThatCannotBeRead(LibraryTest):
    def run_as_nobody(self, *args):
        """The program and the converter, copied where nobody may run them."""
        if os.geteuid() != 0:
            return self.run_tavrel(*args)
        tools = self.tmp / "tools"
        tools.mkdir(mode=0o755)
        for source in (BIN, *FAKE_EBOOK_CONVERT_FILES):
            shutil.copy(source, tools)
        for folder in (self.tmp, self.tmpdir, *self.books.rglob("*"), self.books):
            if folder.is_dir() and folder.name != "lost+found":
                os.chmod(folder, 0o777)
        for book in self.books.rglob("*.epub"):
            os.chmod(book, 0o644)
        return subprocess.run(
            [str(tools / os.path.basename(BIN)), "--ebook-convert",
             str(tools / os.path.basename(FAKE_EBOOK_CONVERT)), *map(str, args)],
            env={"PATH": "/usr/bin:/bin", "TMPDIR": str(self.tmpdir)}, capture_output=True,
            preexec_fn=unprivileged, timeout=HANG_BOUND)

    def test_one_closed_folder_is_one_failure_and_the_run_goes_on(self):
        self.book("a.epub")
        self.book("SF/b.epub")
        closed = self.books / "lost+found"
        closed.mkdir()
        os.chmod(closed, 0o700)
        result = self.run_as_nobody(self.books)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr.decode(),
                         f"Error: failed to read the folder {quoted(closed)}\n\nCaused by:\n"
                         "    Permission denied (os error 13)\n"
                         f"converted 2 of 2 books; 1 failed: {quoted(closed)}\n")
        self.assertEqual(sorted(str(p.relative_to(self.books)) for p in self.books.rglob("*.html")),
                         ["SF/b.epub.html", "a.epub.html"])


class BooksWithOneOutput(LibraryTest):
    def test_two_names_of_one_output_are_refused_before_anything_runs(self):
        record = self.tmp / "record.json"
        a = self.book("col/a.epub", record=str(record))
        self.book("col/a.mobi", record=str(record))
        os.symlink(self.books / "col", self.tmp / "link")
        cases = [
            # One relative, one absolute path of one folder.
            (("Books/col/a.epub", self.books / "col/a.mobi", "-e"),
             f'"Books/col/a.epub" and {quoted(self.books / "col/a.mobi")} would both be written '
             'to "Books/col/a.html"'),
            # One folder given twice, once through a link.
            ((self.books / "col", self.tmp / "link"),
             f'{quoted(a)} and {quoted(self.tmp / "link/a.epub")} would both be written to '
             f'{quoted(self.books / "col/a.epub.html")}'),
        ]
        for args, message in cases:
            with self.subTest(message):
                result = self.run_tavrel(*args, cwd=self.tmp)
                self.assertEqual((result.returncode, result.stderr.decode()),
                                 (2, usage_error(message + "; convert one of them in a run of its "
                                                 "own")))
                self.assertFalse(record.exists())
                self.assertEqual(list(self.books.rglob("*.html")), [])

    def test_an_output_that_is_a_book_of_the_run_is_refused(self):
        # With -f, a.epub's output would replace the other book.
        a = self.book("a.epub")
        other = self.books / "a.epub.html"
        other.write_bytes(b"a book of its own")
        result = self.run_tavrel(a, other, "-f")
        self.assertEqual((result.returncode, result.stderr.decode()), (2, usage_error(
            f"{quoted(a)} would be written to {quoted(other)}, which is a book of this run; "
            "convert one of them in a run of its own")))
        self.assertEqual(other.read_bytes(), b"a book of its own")

    def test_books_deeper_than_the_longest_path_are_each_a_failure(self):
        self.book("shallow.epub")
        name = "d" * 200
        fd = os.open(self.books, os.O_RDONLY)
        deep = self.books
        for _ in range(25):
            os.mkdir(name, dir_fd=fd)
            inner = os.open(name, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = inner
            deep = deep / name
        os.close(os.open("deep.epub", os.O_CREAT | os.O_WRONLY, dir_fd=fd))
        os.close(fd)
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.books / name)])
        result = self.run_tavrel(self.books)
        self.assertEqual(result.returncode, 1)
        self.assertIn(failure_report(deep / "deep.epub", "failed to open input file; are the path "
                                     "and permissions correct?", "File name too long (os error 36)"),
                      result.stderr)
        self.assertTrue(result.stderr.endswith(
            b"converted 1 of 2 books; 1 failed: " + quoted(deep / "deep.epub").encode() + b"\n"))


class FailureLog(LibraryTest):
    def test_every_failure_goes_to_the_log_in_the_output_folder(self):
        bad = self.book("b.epub", exit=3, stderr="no good\n")
        self.book("a.epub")
        out = self.tmp / "Out"
        log = out / "tavrel-failures.log"
        result = self.run_tavrel(self.books, "-o", str(out) + "/")
        report = failure_report(bad, "ebook-convert failed with exit status 3:\n\nno good\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, report + b"converted 1 of 2 books; 1 failed: "
                         + quoted(bad).encode() + b" (reports in " + quoted(log).encode() + b")\n")
        self.assertEqual(log.read_bytes(), report)
        # Replaced by the next run, and gone once nothing fails.
        many = [self.book(f"bad{i:02}.epub", exit=1, stderr=f"{i}\n") for i in range(11)]
        result = self.run_tavrel(self.books, "-o", out, "-f", "-j", "4")
        self.assertTrue(result.stderr.endswith(b" and 2 more (reports in " + quoted(log).encode()
                                               + b")\n"), result.stderr)
        self.assertEqual(log.read_text().count("Error: failed to convert input file"), 12)
        self.assertTrue(log.read_text().startswith(failure_report(bad, "ebook-convert failed with "
                                                   "exit status 3:\n\nno good\n").decode()))
        for book in many + [bad]:
            book.unlink()
        result = self.run_tavrel(self.books, "-o", out, "-f")
        self.assertEqual((result.returncode, result.stderr), (0, b"converted 1 of 1 book\n"))
        self.assertFalse(log.exists())

    def test_without_calibre_the_batch_stops_at_the_first_book_with_one_message(self):
        for i in range(5):
            self.book(f"{i}.epub")
        out = self.tmp / "Out"
        result = run_tavrel(str(self.books), "-o", str(out) + "/", "-j", "2",
                            "--ebook-convert", str(self.tmp / "no such program"),
                            env={"TMPDIR": str(self.tmpdir)})
        self.assertEqual(result.returncode, 1)
        message = (f"Error: {CALIBRE_MISSING}\n\nCaused by:\n"
                   "    No such file or directory (os error 2)\n")
        log = out / "tavrel-failures.log"
        self.assertEqual(result.stderr.decode(), message + "converted 0 of 5 books; stopped at the "
                         "first book, as Calibre's ebook-convert could not run (reports in "
                         f"{quoted(log)})\n")
        self.assertEqual(log.read_text(), message)
        self.assertEqual(list(self.tmpdir.iterdir()), [])


class LibraryInterruption(TempDirTest):
    def test_an_interruption_says_how_far_it_got_and_leaves_nothing(self):
        tmpdir = self.tmp / "tmp"
        tmpdir.mkdir()
        books = self.tmp / "Books"
        books.mkdir()
        # The largest, so that it starts first.
        write_recipe(books / "0 done.epub", padding="x" * 4096)
        pid_files = []
        for i in range(1, 4):
            pid_file = self.tmp / f"{i}.pid"
            pid_files.append(pid_file)
            # Each leaves Calibre's own temporary files, as Calibre does when ended.
            write_recipe(books / f"{i}.epub", pid_file=str(pid_file), sleep=300,
                         temporary_files=True)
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
        # No report of an ended conversion, no summary: how far it got.
        self.assertEqual(stderr, b"stopped: 1 of 4 converted; run the same command with "
                                 b"--skip-existing to go on\n")
        for pid in pids:
            wait_for(lambda: not alive(pid), "an ebook-convert to end")
        self.assertEqual(list(tmpdir.iterdir()), [])
        self.assertEqual([p.name for p in books.glob("*.html")], ["0 done.epub.html"])


if __name__ == "__main__":
    unittest.main()
