"""Where the output goes, when an existing one is replaced, and what stays in
the temporary directory, through the real binary."""
import os
import re
import unittest

from support import OUTPUT_START, TempDirTest, failure_report, quoted, run_with_fake, write_recipe

MEMBERS = {"index.html": "<html><head></head><body><p>Hi</p></body></html>", "style.css": "",
           "metadata.opf": "<package/>"}
TEMPORARY = re.compile(r"^tavrel-[A-Za-z0-9]{12}\.htmlz$")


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
        cases = [("file", lambda p: p.write_bytes(b"old")), ("directory", lambda p: p.mkdir())]
        for kind, make in cases:
            with self.subTest(kind):
                output = self.tmp / ("out-" + kind)
                make(output)
                result = run_with_fake(str(book), "-o", str(output))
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
        self.assertEqual(result.stderr.decode(), (
            "Error: failed to convert input file %s\n\nCaused by:\n"
            "    ebook-convert failed with exit status 1:\n    \n    boom\n" % quoted(book)))
        self.assertEqual((self.tmp / "a.epub.html").read_bytes(), b"old")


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


class TemporaryHtmlz(OutputPathTest):
    def run_in_fresh_tmpdir(self, book, *options):
        temp = self.tmp / "temp"
        temp.mkdir()
        return run_with_fake(str(book), *options, env={"TMPDIR": str(temp)}), self.files(temp)

    def test_successful_run_leaves_nothing(self):
        result, left = self.run_in_fresh_tmpdir(self.book("a.epub"))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(left, [])

    def test_keep_temporary_htmlz_keeps_exactly_one_and_says_nothing(self):
        result, left = self.run_in_fresh_tmpdir(self.book("a.epub"), "--keep-temporary-htmlz")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        self.assertEqual(len(left), 1, left)
        self.assertRegex(left[0], TEMPORARY)

    def test_index_without_head_leaves_the_temporary_htmlz(self):
        members = dict(MEMBERS, **{"index.html": "<!DOCTYPE html><html><head></head></html>"})
        book = self.book("a.epub", members=members)
        result, left = self.run_in_fresh_tmpdir(book)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         failure_report(book, "index.html in HTMLZ does not start with <html><head>").decode())
        self.assertEqual(len(left), 1, left)
        self.assertRegex(left[0], TEMPORARY)
        self.assertFalse((self.tmp / "a.epub.html").exists())


if __name__ == "__main__":
    unittest.main()
