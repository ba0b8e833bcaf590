"""The book's own scripts through the real binary over the ebook-convert test double: dropped
from the page and counted in the header, or kept with --keep-book-scripts, which the page's
security policy then lets run. (tests/browser/book_scripts.test.js opens such pages.)"""
import re
import unittest

from support.outputs import split_output
from support.recipes import run_with_fake, write_recipe
from support.scratch import TempDirTest

INDEX = (
    '<html><head><title>T</title><script>document.title = "ran"</script>'
    '<meta http-equiv="Refresh" content="0;url=https://example.org/"></head>'
    '<body onload="x()"><p><a href="jav&#x09;ascript:alert(1)">a</a></p>'
    '<iframe srcdoc="&lt;script&gt;y()&lt;/script&gt;"></iframe>'
    '<object data="data:image/svg+xml,&lt;svg onload=alert(1)&gt;"></object>'
    '<svg><script>z()</script><a xlink:href="javascript:w()"><text>t</text></a></svg>'
    "</body></html>")
DROPPED = (
    '<title>T</title></head><body><a id="tavrel-skip-cover"></a><p><a>a</a></p>'
    "<iframe></iframe><object></object><svg><a><text>t</text></a></svg></body></html>")
COUNTS = ("\t\tscript elements (count: 2)\n\t\tevent handler attributes (count: 1)\n"
          "\t\tjavascript: URLs (count: 2)\n\t\tsrcdoc documents (count: 1)\n"
          "\t\trefresh declarations (count: 1)\n\t\tembedded script documents (count: 1)\n")


class BookScripts(TempDirTest):
    def convert(self, *options):
        book = write_recipe(self.tmp / "book.epub", {
            "index.html": INDEX, "style.css": "", "metadata.opf": "<package/>"})
        output = self.tmp / "book.html"
        result = run_with_fake(str(book), "-f", "-o", str(output), *options)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return output.read_text(encoding="utf-8")

    def test_every_kind_is_dropped_and_counted(self):
        output = self.convert()
        header, _, rest = split_output(output.encode())
        self.assertIn("\n\n\tbook scripts, dropped (count: 8):\n" + COUNTS, header.decode())
        self.assertTrue(rest.decode().endswith(DROPPED), rest[-300:])
        # The policy lets the embedded polyfill run, by its hash, and no other script.
        self.assertRegex(output, r"\n    script-src 'sha256-[A-Za-z0-9+/]{43}=';\n")
        self.assertNotIn("unsafe-inline' data:", output)

    def test_kept_they_stay_as_the_book_has_them_and_the_policy_lets_them_run(self):
        output = self.convert("--keep-book-scripts")
        header, _, rest = split_output(output.encode())
        self.assertIn("\n\n\tbook scripts, kept by --keep-book-scripts and allowed to run by the "
                      "security policy (count: 8):\n" + COUNTS, header.decode())
        # The book's head and body as they were, the skip anchor between.
        self.assertTrue(rest.decode().endswith(
            INDEX[INDEX.index("<title>"):INDEX.index("<p>")].replace(
                "<body onload=\"x()\">", '<body onload="x()"><a id="tavrel-skip-cover"></a>')
            + INDEX[INDEX.index("<p>"):]), rest[-400:])
        self.assertIn("\n    script-src 'unsafe-inline' data:;\n", output)
        self.assertEqual(re.findall(r"'sha256-", output), [])


if __name__ == "__main__":
    unittest.main()
