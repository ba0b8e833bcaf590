"""The manual page as man shows it: every section, every option of --help, and
no complaint from the formatter."""
import os
import pathlib
import re
import shutil
import subprocess
import unittest

PAGE = pathlib.Path(os.environ["TAVREL_MAN_PAGE"])
BIN = os.environ["TAVREL_BIN"]


def render(*extra):
    env = dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    return subprocess.run(["man", *extra, "-l", str(PAGE)], capture_output=True, text=True,
                          env=env, timeout=60)


@unittest.skipUnless(PAGE.exists(), "the manual page is not built (no help2man)")
@unittest.skipUnless(shutil.which("man"), "man is not installed")
class ManPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        result = render()
        cls.text = re.sub(r".\x08", "", result.stdout)

    def section(self, name):
        match = re.search(rf"^{name}\n(.*?)(?=^[A-Z][A-Z ]+\n)", self.text, re.M | re.S)
        self.assertIsNotNone(match, f"no section {name}")
        return match.group(1)

    def test_sections_in_order(self):
        headings = re.findall(r"^([A-Z][A-Z ]+)$", self.text, re.M)
        self.assertEqual(headings, ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                    "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"])

    def test_every_option_of_help(self):
        help_text = subprocess.run([BIN, "--help"], capture_output=True, text=True,
                                   check=True).stdout
        options = self.section("OPTIONS")
        for name in re.findall(r"^ {2,6}(?:-\w, )?(--?[\w-]+)", help_text, re.M):
            with self.subTest(name):
                self.assertRegex(options, rf"(?m)^       (-\w, )?{re.escape(name)}\b")

    def test_what_the_added_sections_name(self):
        cases = {
            "OPTIONS": ["--append-head=--x", "tavrel -- -book.epub", "(-ef)", "80 columns"],
            "EXIT STATUS": ["0", "1", "2", "128+N", "SIGINT, SIGTERM or SIGHUP"],
            "ENVIRONMENT": ["TAVREL_LOG", "TMPDIR", "PATH", "--ebook-convert", "TERM", "NO_COLOR"],
            "FILES": ["TMPDIR/tavrel-XXXXXX/book.htmlz", "DIR/.NAME.tavrel-XXXXXX",
                      "--keep-temporary-htmlz", "XDG_CONFIG_HOME/tavrel/options",
                      "~/.config/tavrel/options", "%APPDATA%\\tavrel\\options", "--no-defaults"],
            "EXAMPLES": ["tavrel book.epub", "tavrel -e book.epub", "tavrel -o ", "tavrel --toc ",
                         "tavrel --enhanced ", "--fast-open", "tavrel --reader --open ",
                         "--inside-bgcolor", "--outside-bgcolor", "--color-scheme dark",
                         "--fit-small-screens", "--inline-stylesheet-resources",
                         "tavrel --quiet book.epub"],
        }
        for section, words in cases.items():
            text = self.section(section)
            for word in words:
                with self.subTest(section=section, word=word):
                    self.assertIn(word, text)

    def test_formatter_has_no_warnings(self):
        result = render("--warnings")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, "")


if __name__ == "__main__":
    unittest.main()
