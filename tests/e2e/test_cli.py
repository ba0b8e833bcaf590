"""The command line and the failure report, through the real binary."""
import unittest

from support import VERSION, TempDirTest, fixture_text, run_tavrel, run_with_fake, write_recipe

USAGE = b"\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>\n\nFor more information, try '--help'.\n"


class CommandLine(TempDirTest):
    def test_version_goes_to_stdout(self):
        r = run_tavrel("-V")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, f"tavrel {VERSION}\n".encode(), b""))

    def test_help_goes_to_stdout(self):
        for flag in ("-h", "--help"):
            r = run_tavrel(flag)
            self.assertEqual(r.returncode, 0)
            self.assertEqual(r.stderr, b"")
            self.assertTrue(r.stdout.startswith(b"Convert an ebook to a self-contained HTML file\n"))

    def test_usage_errors_go_to_stderr_with_status_2(self):
        cases = [
            ([], "EBOOK_PATH is required"),
            (["--bogus", "x"], "The following argument was not expected: --bogus"),
            (["x", "--replace-monospace=IF-ONE"],
             "--replace-monospace: invalid value 'IF-ONE' [possible values: never, if-one, always]"),
            ([""], "EBOOK_PATH: value must not be empty"),
            (["x", "-o", ""], "--output-path: value must not be empty"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run_tavrel(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()),
                                 (2, b"", f"error: {message}\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>\n\n"
                                          "For more information, try '--help'.\n"))

    def test_empty_values_that_are_refused_and_their_whole_messages(self):
        cases = [
            (["x", "--output-path="], b"--output-path: value must not be empty"),
            (["--output-path=", "--force", "x"], b"--output-path: value must not be empty"),
            (["x", "-o", ""], b"--output-path: value must not be empty"),
            (["x", "--replace-monospace="],
             b"--replace-monospace: invalid value '' [possible values: never, if-one, always]"),
            (["--replace-serif-and-sans-serif=", "never", "x"],
             b"--replace-serif-and-sans-serif: invalid value '' "
             b"[possible values: never, if-one, always]"),
            (["x", "--text-fragments-polyfill="],
             b"--text-fragments-polyfill: invalid value '' [possible values: none, inline, unpkg]"),
            (["x", "--force="], b"force was given a disallowed flag override"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run_tavrel(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (2, b"", b"error: " + message + USAGE))

    def test_equals_form_is_accepted(self):
        path = self.tmp / "missing.epub"
        r = run_tavrel(str(path), "--max-width=40em")
        self.assertEqual((r.returncode, r.stderr.decode()), (1, (
            f'Error: failed to convert input file "{path}"\n\nCaused by:\n'
            "    0: failed to open input file; are the path and permissions correct?\n"
            "    1: No such file or directory (os error 2)\n")))


class EmptyTextValues(TempDirTest):
    def convert(self, *options):
        book = self.tmp / "book.epub"
        members = {name: fixture_text("tiny", name) for name in ("index.html", "style.css", "metadata.opf")}
        write_recipe(book, members)
        output = self.tmp / "out.html"
        r = run_with_fake(str(book), "-f", "-o", str(output), *options)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        return output.read_bytes()

    def test_an_empty_value_after_equals_is_the_value_and_takes_nothing_more(self):
        out = self.convert("--min-font-size=", "--min-line-height=1.5")
        self.assertIn(b"    --min-font-size: ;\n    --min-line-height: 1.5;\n", out)

    def test_an_empty_head_addition_equals_the_default_in_both_forms(self):
        default = self.convert()
        self.assertEqual(self.convert("--append-head="), default)
        self.assertEqual(self.convert("--append-head", ""), default)
        self.assertNotEqual(self.convert("--append-head=<meta name=x>"), default)


class FailureReport(TempDirTest):
    def test_missing_input_gives_the_five_line_report(self):
        path = self.tmp / "no such book.epub"
        r = run_tavrel(str(path))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(
            r.stderr.decode(),
            f'Error: failed to convert input file "{path}"\n\nCaused by:\n'
            "    0: failed to open input file; are the path and permissions correct?\n"
            "    1: No such file or directory (os error 2)\n")

    def test_quotes_in_paths_are_escaped(self):
        path = self.tmp / "it's \"here\"\\.epub"
        r = run_tavrel(str(path))
        self.assertEqual(
            r.stderr.decode(),
            f'Error: failed to convert input file "{self.tmp}/it\\\'s \\"here\\"\\\\.epub"\n\n'
            "Caused by:\n"
            "    0: failed to open input file; are the path and permissions correct?\n"
            "    1: No such file or directory (os error 2)\n")

    def test_debug_log_filter_and_bad_directive(self):
        # Nothing the driver does before Calibre logs; a bad directive must
        # silence nothing and print nothing of its own.
        r = run_tavrel(str(self.tmp / "x.epub"), env={"TAVREL_LOG": "tavrel=bogus,debug"})
        self.assertTrue(r.stderr.startswith(b"Error: "))


class OutputPath(TempDirTest):
    def refused(self, r, output):
        self.assertEqual(r.returncode, 1)
        self.assertEqual(
            r.stderr.decode(),
            f'Error: failed to convert input file "{self.book}"\n\nCaused by:\n'
            f'    output file "{output}" already exists; use tavrel -f if you want to overwrite\n')

    def setUp(self):
        super().setUp()
        self.book = self.tmp / "a.epub"  # never created: the output check comes first

    def test_existing_output_is_refused_before_the_input_is_opened(self):
        out = self.tmp / "a.epub.html"
        out.write_text("keep me")
        self.refused(run_tavrel(str(self.book)), out)
        self.assertEqual(out.read_text(), "keep me")

    def test_existing_directory_counts_as_existing(self):
        out = self.tmp / "a.html"
        out.mkdir()
        self.refused(run_tavrel(str(self.book), "-e"), out)

    def test_given_output_path_is_checked(self):
        out = self.tmp / "given.html"
        out.write_text("")
        self.refused(run_tavrel(str(self.book), "-o", str(out)), out)

    def test_force_goes_on_to_the_input(self):
        (self.tmp / "a.epub.html").write_text("")
        r = run_tavrel(str(self.book), "-f")
        self.assertIn(b"failed to open input file", r.stderr)


if __name__ == "__main__":
    unittest.main()
