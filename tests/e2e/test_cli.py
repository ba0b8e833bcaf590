"""The command line and the failure report, through the real binary."""
import fcntl
import os
import pathlib
import pty
import struct
import subprocess
import termios
import unittest

from support.outputs import fixture_text
from support.program import BIN, run_tavrel, VERSION
from support.recipes import run_with_fake, write_recipe
from support.report import failure_report, quoted
from support.scratch import TempDirTest

USAGE = b"\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\nFor more information, try '--help'.\n"
ROOT = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = ROOT / "tests" / "fixtures" / "cli"
ADDRESS_LINE = "          https://manual.calibre-ebook.com/faq.html"


def on_terminal(columns, *args):
    """What the program writes on standard output when that is a terminal
    `columns` wide (line feeds as the program wrote them)."""
    main, terminal = pty.openpty()
    # No "\r" added before each "\n": the text as written.
    attributes = termios.tcgetattr(terminal)
    attributes[1] &= ~termios.ONLCR
    termios.tcsetattr(terminal, termios.TCSANOW, attributes)
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    process = subprocess.Popen([BIN, *args], stdout=terminal, stderr=subprocess.DEVNULL,
                               env={"PATH": "/usr/bin:/bin"})
    os.close(terminal)
    shown = b""
    while True:
        try:
            chunk = os.read(main, 65536)
        except OSError:  # EIO: the terminal's last writer has gone
            break
        if not chunk:
            break
        shown += chunk
    os.close(main)
    process.wait(timeout=60)
    return shown.decode()


class CommandLine(TempDirTest):
    def test_version_goes_to_stdout(self):
        r = run_tavrel("-V")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, f"tavrel {VERSION}\n".encode(), b""))

    def test_help_goes_to_stdout_as_the_fixture_and_the_readme_show_it(self):
        readme = (ROOT / "README.md").read_text(encoding="utf-8")
        usage = readme.split("\n## Usage\n\n```\n", 1)[1].split("```\n", 1)[0]
        for flag, fixture in (("-h", "help_summary.txt"), ("--help", "help.txt")):
            with self.subTest(flag):
                r = run_tavrel(flag)
                want = (FIXTURES / fixture).read_bytes()
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, want, b""))
                self.assertTrue(all(len(line) <= 80 for line in r.stdout.decode().splitlines()))
        self.assertEqual(usage.encode(), (FIXTURES / "help.txt").read_bytes().rstrip(b"\n") + b"\n")

    def test_help_on_a_terminal_fits_its_width(self):
        for columns in (50, 100):
            with self.subTest(columns=columns):
                shown = on_terminal(columns, "--help")
                lines = shown.splitlines()
                wide = [line for line in lines if len(line) > columns]
                # At 50 columns, only the names of the longest options and the web
                # address (whole, on a line of its own) do not fit.
                self.assertTrue(all(line.startswith("      --") or line == ADDRESS_LINE
                                    for line in wide), wide)
                self.assertIn(
                    "  -V, --version\n          Print version\n", shown)
                self.assertEqual(shown.split(), (FIXTURES / "help.txt").read_text().split())
        self.assertIn(f"\n{ADDRESS_LINE}\n", on_terminal(50, "-h"))

    def test_usage_errors_go_to_stderr_with_status_2(self):
        cases = [
            ([], "EBOOK_PATH is required"),
            (["--bogus", "x"], "The following argument was not expected: --bogus"),
            (["x", "--replace-monospace=IF-ONE"],
             "--replace-monospace: invalid value 'IF-ONE' [possible values: never, if-one, always]"),
            ([""], "EBOOK_PATH: value must not be empty"),
            (["x", "-o", ""], "--output-path: value must not be empty"),
            (["a", "", "c"], "EBOOK_PATH: value must not be empty"),
            (["a", "-j", "0"], "--jobs: invalid value '0'; give a whole number from 1 to 64 or auto"),
            (["x", "--max-width"], "--max-width: requires a value <MAX_WIDTH>"),
            (["x", "--max-width", "--force"],
             "--max-width: requires a value <MAX_WIDTH>, but --force looks like an option; "
             "if it is the value, write --max-width=--force"),
            (["x", "-o=out.html"],
             "-o=out.html: a value cannot be joined to -o; write -o VALUE or --output-path=VALUE"),
            (["x", "--max-width=1in", "--max-width=2in"],
             "--max-width: cannot be given more than once"),
            (["x", "--max-width", "4\udcffin"], "--max-width: value is not valid unicode"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run_tavrel(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()),
                                 (2, b"", f"error: {message}\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\n"
                                          "For more information, try '--help'.\n"))

    def test_a_value_that_looks_like_an_option_is_refused_and_nothing_is_written(self):
        cases = [
            (["book.epub", "-o", "--force"], "--output-path", "OUTPUT_PATH", "--force"),
            (["book.epub", "-o", "-f"], "--output-path", "OUTPUT_PATH", "-f"),
            (["book.epub", "--output-path", "-e"], "--output-path", "OUTPUT_PATH", "-e"),
        ]
        for args, name, value_name, value in cases:
            with self.subTest(args=args):
                r = run_tavrel(*args, cwd=self.tmp)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()), (2, b"", (
                    f"error: {name}: requires a value <{value_name}>, but {value} looks like an "
                    f"option; if it is the value, write {name}={value}" + USAGE.decode())))
                self.assertEqual(list(self.tmp.iterdir()), [])

    def test_a_css_value_that_would_leave_its_declaration_is_refused_before_anything_runs(self):
        # The value goes into the page's <style> element: one that ends its declaration, its
        # rule or the element would put markup of its own into the page.
        book = write_recipe(self.tmp / "book.epub")
        cases = [
            ("--max-width", "40em;}</style><script>alert(1)</script>", "';'"),
            ("--base-font-family", "serif}body{display:none", "'}'"),
            ("--inside-bgcolor", "red</style><img src=x onerror=alert(1)>", "'<'"),
            ("--monospace-font-family", "Courier, 'a", "an unclosed string"),
            ("--min-line-height", "calc(1.5", "an unclosed '('"),
        ]
        for name, value, fault in cases:
            with self.subTest(name):
                r = run_with_fake(str(book), f"{name}={value}", env={"TMPDIR": str(self.tmp)})
                shown = f"'{value}'" if "'" not in value else quoted(value)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()), (2, b"", (
                    f"error: {name}: invalid value {shown}: a CSS value cannot hold {fault}"
                    + USAGE.decode())))
                self.assertEqual(sorted(p.name for p in self.tmp.iterdir()), ["book.epub"])
        # --append-head is the one option written as given.
        r = run_with_fake(str(book), "--append-head=<style>p{color:red}</style>",
                          env={"TMPDIR": str(self.tmp)})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"\n<style>p{color:red}</style>\n", (self.tmp / "book.epub.html").read_bytes())

    def test_a_value_given_to_a_flag_is_refused(self):
        cases = [
            ("--version=false", "--version", "'false'"), ("--version=0", "--version", "'0'"),
            ("--help=x", "--help", "'x'"), ("-h=x", "-h", "'x'"), ("--help=", "--help", "''"),
            ("--quiet=true", "--quiet", "'true'"),
            ("--remove-ebook-ext=true", "--remove-ebook-ext", "'true'"),
            ("--force=true", "--force", "'true'"), ("--force=", "--force", "''"),
        ]
        for argument, name, value in cases:
            with self.subTest(argument):
                r = run_tavrel("book.epub", argument, cwd=self.tmp)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()), (2, b"", (
                    f"error: {name}: takes no value, but was given {value}" + USAGE.decode())))

    def test_a_mistyped_option_gets_a_tip_and_the_book_is_not_unexpected(self):
        r = run_tavrel("--colour-scheme", "dark", "book.epub")
        self.assertEqual((r.returncode, r.stdout, r.stderr.decode()), (2, b"", (
            "error: The following argument was not expected: --colour-scheme\n\n"
            "  tip: did you mean '--color-scheme'?" + USAGE.decode())))

    def test_after_the_end_of_options_an_argument_that_looks_like_one_is_the_book(self):
        r = run_tavrel("-f", "--", "-a.epub", cwd=self.tmp)
        self.assertEqual((r.returncode, r.stderr), (1, failure_report(
            "-a.epub", "failed to open input file; are the path and permissions correct?",
            "No such file or directory (os error 2)")))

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
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run_tavrel(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (2, b"", b"error: " + message + USAGE))

    def test_equals_form_is_accepted(self):
        path = self.tmp / "missing.epub"
        r = run_tavrel(str(path), "--max-width=40em")
        self.assertEqual((r.returncode, r.stderr), (1, failure_report(
            path, "failed to open input file; are the path and permissions correct?",
            "No such file or directory (os error 2)")))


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
        self.assertEqual(r.stderr, failure_report(
            self.book, f'output file {quoted(output)} already exists; use tavrel -f if you want to '
            "overwrite"))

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
