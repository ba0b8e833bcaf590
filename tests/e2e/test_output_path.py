"""Where the output goes, when an existing one is replaced, and what stays in
the temporary directory, through the real binary."""
import os
import pathlib
import re
import subprocess
import tempfile
import unittest
import zipfile

from support.htmlz import Member, minimal_members, write_htmlz
from support.outputs import OUTPUT_START
from support.recipes import run_with_fake, write_recipe
from support.report import failure_report, quoted
from support.scratch import TempDirTest

MEMBERS = {"index.html": "<html><head></head><body><p>Hi</p></body></html>", "style.css": "",
           "metadata.opf": "<package/>"}
TEMPORARY = re.compile(r"^tavrel-[A-Za-z0-9]{6}$")


class OutputPathTest(TempDirTest):
    def book(self, relative, **recipe):
        path = self.tmp / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        write_recipe(path, recipe.pop("members", MEMBERS), **recipe)
        return path

    def files(self, directory=None):
        return sorted(p.name for p in (directory or self.tmp).iterdir())


class DerivedPath(OutputPathTest):
    def test_output_goes_next_to_the_input(self):
        cases = [
            ("a.epub", [], "a.epub.html"),
            ("a.epub", ["-e"], "a.html"),
            ("a.b.epub", ["--remove-ebook-ext"], "a.b.html"),
            ("a.tar.epub", ["-e"], "a.tar.html"),
            ("README", ["-e"], "README.html"),
            (".hidden", ["-e"], ".hidden.html"),
            (".epub", ["-e"], ".epub.html"),
            ("README", [], "README.html"),
        ]
        for name, options, want in cases:
            with self.subTest(name=name, options=options):
                folder = self.tmp / "case"
                book = self.book("case/" + name)
                # A relative input path: the output keeps its directory part.
                result = run_with_fake(os.path.join("case", name), *options, cwd=self.tmp)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertEqual(self.files(folder), sorted([name, want]))
                self.assertTrue((folder / want).read_bytes().startswith(OUTPUT_START))
                book.unlink()
                (folder / want).unlink()

    def test_output_path_option_is_used_unchanged(self):
        book = self.book("in/a.epub")
        (self.tmp / "out").mkdir()
        result = run_with_fake(str(book), "-o", "out/the book.html", "-e", cwd=self.tmp)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.files(self.tmp / "in"), ["a.epub"])
        self.assertEqual(self.files(self.tmp / "out"), ["the book.html"])
        self.assertTrue((self.tmp / "out" / "the book.html").read_bytes().startswith(OUTPUT_START))


class ExistingOutput(OutputPathTest):
    def test_existing_output_without_force_is_refused_before_the_input_is_opened(self):
        book = self.tmp / "never written.epub"
        # A folder given to -o takes the output inside it; one at the output's
        # own path is in the way.
        cases = [("file", lambda p: p.write_bytes(b"old"), self.tmp / "out-file"),
                 ("directory", lambda p: p.mkdir(), self.tmp / "never written.epub.html")]
        for kind, make, output in cases:
            with self.subTest(kind):
                make(output)
                as_given = ["-o", str(output)] if kind == "file" else []
                result = run_with_fake(str(book), *as_given)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(), failure_report(
                    book, "output file %s already exists; use tavrel -f if you want to overwrite"
                    % quoted(output)).decode())
                self.assertFalse(book.exists())

    def test_force_replaces_an_existing_output(self):
        book = self.book("a.epub")
        (self.tmp / "a.epub.html").write_bytes(b"old")
        result = run_with_fake(str(book), "-f")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue((self.tmp / "a.epub.html").read_bytes().startswith(OUTPUT_START))

    def test_force_leaves_the_old_output_when_calibre_fails(self):
        book = self.book("a.epub", stderr="boom", exit=1)
        (self.tmp / "a.epub.html").write_bytes(b"old")
        result = run_with_fake(str(book), "--force")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         failure_report(book, "ebook-convert failed with exit status 1:\n\nboom"))
        self.assertEqual((self.tmp / "a.epub.html").read_bytes(), b"old")


class InputAsOutput(OutputPathTest):
    def test_output_that_names_the_input_is_refused_before_calibre_runs(self):
        record = self.tmp / "record.json"
        cases = [
            ("derived with -e", "b.html", ["-e"], None),
            ("same path", "b.epub", ["-o", "b.epub"], None),
            ("other spelling", "b.epub", ["-o", "./b.epub"], None),
            ("symbolic link", "b.epub", ["-o", "link.html"],
             lambda: os.symlink("b.epub", self.tmp / "link.html")),
            ("hard link", "b.epub", ["-o", "hard.html"],
             lambda: os.link(self.tmp / "b.epub", self.tmp / "hard.html")),
        ]
        for name, book_name, options, make in cases:
            with self.subTest(name):
                book = self.book(book_name, record=str(record))
                before = book.read_bytes()
                if make:
                    make()
                output = options[-1] if "-o" in options else book_name
                result = run_with_fake(book_name, "-f", *options, cwd=self.tmp)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(), failure_report(
                    book_name, "output file %s is the input file; choose another output path with -o"
                    % quoted(output)).decode())
                self.assertEqual(book.read_bytes(), before)
                self.assertFalse(record.exists())
                for p in self.tmp.iterdir():
                    p.unlink()

    def test_without_force_the_input_is_an_existing_output(self):
        book = self.book("b.epub")
        result = run_with_fake(str(book), "-o", str(book))
        self.assertEqual(result.stderr.decode(), failure_report(
            book, "output file %s already exists; use tavrel -f if you want to overwrite"
            % quoted(book)).decode())


class LinkAtOutput(OutputPathTest):
    def test_force_replaces_the_target_of_a_link_which_stays(self):
        book = self.book("a.epub")
        (self.tmp / "real").mkdir()
        target = self.tmp / "real" / "a.html"
        target.write_bytes(b"old")
        link = self.tmp / "a.epub.html"
        link.symlink_to("real/a.html")
        result = run_with_fake(str(book), "-f")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(link.is_symlink())
        self.assertTrue(target.read_bytes().startswith(OUTPUT_START))
        self.assertEqual(self.files(self.tmp / "real"), ["a.html"])
        self.assertEqual(self.files(), ["a.epub", "a.epub.html", "real"])

    def test_force_writes_into_standard_output_through_dev_stdout(self):
        book = self.book("a.epub")
        result = run_with_fake(str(book), "-f", "-o", "/dev/stdout")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout.startswith(OUTPUT_START))
        self.assertTrue(result.stdout.endswith(b"<p>Hi</p></body></html>"))
        self.assertEqual(self.files(), ["a.epub"])

    def test_dangling_link_without_force_is_a_failed_open(self):
        # The existence check follows the link and finds nothing; the name is
        # taken all the same, and the link's target is not created.
        book = self.book("a.epub")
        link = self.tmp / "a.epub.html"
        link.symlink_to("nowhere.html")
        result = run_with_fake(str(book))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), failure_report(
            book, "failed to open output file %s for writing" % quoted(link),
            "File exists (os error 17)").decode())
        self.assertTrue(link.is_symlink())
        self.assertEqual(self.files(), ["a.epub", "a.epub.html"])


class FullDisk(OutputPathTest):
    """The output goes to a tmpfs of 256 KiB (root only) and is larger."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        self.disk = pathlib.Path(tempfile.mkdtemp(prefix="tavrel-e2e-disk-"))
        self.addCleanup(self.disk.rmdir)
        mounted = subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=256k", "tavrel-e2e", str(self.disk)], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs: " + mounted.stderr.decode(errors="replace"))
        self.addCleanup(subprocess.run, ["umount", "-l", str(self.disk)], check=True)
        body = "x" * 1024 * 1024
        big = dict(MEMBERS, **{"index.html": "<html><head></head><body>%s</body></html>" % body})
        self.big = self.book("big.epub", members=big)

    def test_force_keeps_the_old_output_whole(self):
        output = self.disk / "out.html"
        output.write_bytes(b"old")
        result = run_with_fake(str(self.big), "-f", "-o", str(output))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), failure_report(
            self.big, "No space left on device (os error 28)").decode())
        self.assertEqual(self.files(self.disk), ["out.html"])
        self.assertEqual(output.read_bytes(), b"old")

    def test_an_output_written_over_in_place_names_the_step_that_failed(self):
        # A file bound over the output's name (as into a container) cannot be
        # replaced by a rename; it lies on the full disk, so the copy over it
        # fails, and the old content stays.
        bound = self.disk / "bound.html"
        bound.write_bytes(b"old")
        output = self.tmp / "out.html"
        output.write_bytes(b"")
        mounted = subprocess.run(["mount", "--bind", str(bound), str(output)], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot bind a file: " + mounted.stderr.decode(errors="replace"))
        try:
            result = run_with_fake(str(self.big), "-f", "-o", str(output))
            self.assertEqual(output.read_bytes(), b"old")
        finally:
            subprocess.run(["umount", "-l", str(output)], check=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), failure_report(
            self.big, f"failed to write over the output file {quoted(output)}",
            "No space left on device (os error 28)").decode())

    def test_without_force_nothing_is_left_to_block_the_next_run(self):
        output = self.disk / "out.html"
        result = run_with_fake(str(self.big), "-o", str(output))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), failure_report(
            self.big, "No space left on device (os error 28)").decode())
        self.assertEqual(self.files(self.disk), [])
        result = run_with_fake(str(self.book("small.epub")), "-o", str(output))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(output.read_bytes().startswith(OUTPUT_START))


class UnwritableOutput(OutputPathTest):
    def test_output_in_a_missing_folder_fails_after_the_temporary_htmlz_is_gone(self):
        book = self.book("a.epub")
        output = self.tmp / "no such folder" / "a.html"
        temp = self.tmp / "temp"
        temp.mkdir()
        result = run_with_fake(str(book), "-o", str(output), env={"TMPDIR": str(temp)})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), failure_report(
            book, "failed to open output file %s for writing" % quoted(output),
            "No such file or directory (os error 2)").decode())
        self.assertEqual(self.files(temp), [])


class OutputMountedOnItsOwn(OutputPathTest):
    """A file bound into a container: no rename can replace it."""

    def test_force_writes_the_finished_output_over_it(self):
        # The finished output is copied over it; before, the document was
        # written a second time, and the run failed removing the temporary
        # HTMLZ once more.
        book = self.book("a.epub")
        output = self.tmp / "out.html"
        output.write_bytes(b"old")
        source = self.tmp / "source"
        source.write_bytes(b"mounted")
        mounted = subprocess.run(["mount", "--bind", str(source), str(output)],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot bind-mount a file: " + mounted.stderr.decode(errors="replace"))
        temp = self.tmp / "temp"
        temp.mkdir()
        try:
            result = run_with_fake(str(book), "-f", "-o", str(output), env={"TMPDIR": str(temp)})
            names = self.files()
        finally:
            subprocess.run(["umount", "-l", str(output)], check=True)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(source.read_bytes().startswith(OUTPUT_START))
        self.assertEqual(output.read_bytes(), b"old")  # what the mount hid
        self.assertEqual(names, ["a.epub", "out.html", "source", "temp"])
        self.assertEqual(self.files(temp), [])


class TemporaryHtmlz(OutputPathTest):
    def run_in_fresh_tmpdir(self, book, *options):
        temp = self.tmp / "temp"
        temp.mkdir()
        return run_with_fake(str(book), *options, env={"TMPDIR": str(temp)}), self.files(temp)

    def test_successful_run_leaves_nothing(self):
        result, left = self.run_in_fresh_tmpdir(self.book("a.epub"))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(left, [])

    def test_keep_temporary_htmlz_keeps_exactly_one_and_says_where(self):
        result, left = self.run_in_fresh_tmpdir(self.book("a.epub"), "--keep-temporary-htmlz")
        self.assertEqual(len(left), 1, left)
        self.assertRegex(left[0], TEMPORARY)
        kept = self.tmp / "temp" / left[0] / "book.htmlz"
        self.assertTrue(kept.is_file())
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b"note: kept the temporary HTMLZ file at %s\n" % quoted(kept).encode()))

    def test_a_kept_htmlz_is_the_converters_to_the_byte(self):
        # Stored images of many pages each: a run that lets go of what it has
        # read would leave holes in them.
        images = [Member(f"images/{i}.png", os.urandom(300_000 + i), zipfile.ZIP_STORED)
                  for i in range(3)]
        index = b"<html><head></head><body>" + b"".join(
            b'<img src="%s">' % m.name.encode() for m in images) + b"</body></html>"
        htmlz = self.tmp / "converted.htmlz"
        write_htmlz(htmlz, minimal_members(index_html=index) + images)
        book = self.book("a.epub", members=None, htmlz=str(htmlz))
        result, left = self.run_in_fresh_tmpdir(book, "--keep-temporary-htmlz")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(left), 1, left)
        kept = self.tmp / "temp" / left[0] / "book.htmlz"
        self.assertTrue(kept.read_bytes() == htmlz.read_bytes())

    def test_a_failure_after_the_converter_leaves_nothing(self):
        members = dict(MEMBERS, **{"index.html": "<!DOCTYPE html><html><head></head></html>"})
        book = self.book("a.epub", members=members)
        result, left = self.run_in_fresh_tmpdir(book)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         failure_report(book, "index.html in HTMLZ does not start with <html><head>").decode())
        self.assertEqual(left, [])
        self.assertFalse((self.tmp / "a.epub.html").exists())

if __name__ == "__main__":
    unittest.main()
