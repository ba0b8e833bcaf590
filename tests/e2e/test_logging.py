"""The log filter variable and the one debug line of a successful run, through
the real binary. TAVREL_LOG is read by tavrel; the double never sees it."""
import re
import unittest

from support.recipes import run_with_fake, write_recipe
from support.scratch import TempDirTest

LINE = re.compile(
    rb"^\x1b\[2m\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z\x1b\[0m \x1b\[34mDEBUG\x1b\[0m "
    rb"\x1b\[2mtavrel:\x1b\[0m files inside htmlz filenames=\[(?P<names>.*)\]\n$")
PLAIN_LINE = re.compile(
    rb"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z DEBUG tavrel: files inside htmlz filenames=\[.*\]\n$")
NAMES = ["index.html", "style.css", "metadata.opf", "images/a b.png"]


class LogFilter(TempDirTest):
    def run_book(self, log_filter, more_env=None):
        for old in self.tmp.iterdir():
            old.unlink()
        book = self.tmp / "book.epub"
        write_recipe(book, {"index.html": "<html><head></head><body></body></html>", "style.css": "",
                            "metadata.opf": "<package/>", "images/a b.png": "x"})
        env = {} if log_filter is None else {"TAVREL_LOG": log_filter}
        env.update(more_env or {})
        result = run_with_fake(str(book), "--text-fragments-polyfill", "none", env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertTrue((self.tmp / "book.epub.html").exists())
        return result.stderr

    def test_debug_filters_show_the_member_names(self):
        for log_filter in ("debug", "tavrel=debug", "DEBUG", "tavrel=DeBuG", ",debug,"):
            with self.subTest(log_filter):
                stderr = self.run_book(log_filter)
                match = LINE.match(stderr)
                self.assertIsNotNone(match, stderr)
                names = match.group("names")
                self.assertRegex(names, rb'^"[^"]*"(, ?"[^"]*")*$')
                self.assertEqual(sorted(re.findall(rb'"([^"]*)"', names)), sorted(n.encode() for n in NAMES))

    def test_other_filters_show_nothing(self):
        for log_filter in (None, "tavrel=bogus,debug", "debug,tavrel=bogus", "warn", "info", "tavrel=info"):
            with self.subTest(log_filter):
                self.assertEqual(self.run_book(log_filter), b"")

    def test_no_color_with_any_value_drops_the_style_codes(self):
        cases = [({"NO_COLOR": "1"}, PLAIN_LINE), ({"NO_COLOR": "no"}, PLAIN_LINE),
                 ({"NO_COLOR": ""}, LINE)]
        for env, line in cases:
            with self.subTest(env=env):
                stderr = self.run_book("debug", env)
                self.assertIsNotNone(line.match(stderr), stderr)


if __name__ == "__main__":
    unittest.main()
