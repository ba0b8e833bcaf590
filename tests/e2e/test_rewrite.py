"""The rewrite of index.html through the real binary: the book in
tests/fixtures/e2e/rewrite/book/ against the hand-written after_head.html."""
import unittest

from support import htmlz
from support.outputs import fixture_bytes, FIXTURES, split_output
from support.recipes import run_with_fake, write_recipe
from support.report import failure_report
from support.scratch import TempDirTest

BOOK = FIXTURES / "rewrite" / "book"
TINY_OPF = (
    '<?xml version="1.0" encoding="utf-8"?>\n'
    '<package xmlns="http://www.idpf.org/2007/opf" version="2.0">\n'
    "  <metadata/>\n"
    "  <guide>\n"
    '    <reference type="cover" href="%s"/>\n'
    "  </guide>\n"
    "</package>\n"
)


def book_members():
    return {str(p.relative_to(BOOK)): p.read_bytes() for p in sorted(BOOK.rglob("*")) if p.is_file()}


class RewriteTest(TempDirTest):
    def run_book(self, members):
        book = self.tmp / "book.epub"
        write_recipe(book, members)
        return book, run_with_fake(str(book), "--text-fragments-polyfill", "none")

    def convert(self, members):
        book, result = self.run_book(members)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return (self.tmp / "book.epub.html").read_bytes()

    def after_head(self, output):
        """The rewritten document after the head that the program puts in
        front (polyfill none, no extra head: "</style>\\n", "\\n", "\\n")."""
        _, _, rest = split_output(output)
        self.assertTrue(rest.startswith(b"\n\n"), rest[:40])
        return rest[2:]


class WholeRewrite(RewriteTest):
    def test_book_markup_matches_the_hand_written_file(self):
        output = self.convert(book_members())
        self.assertTrue(output.startswith(b"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><!--\n"))
        self.assertEqual(self.after_head(output).decode(), fixture_bytes("rewrite", "after_head.html").decode())

    def test_header_lists_the_member_shown_only_by_xlink_href_and_the_missing_src(self):
        header, _, _ = split_output(self.convert(book_members()))
        self.assertIn(
            b"\n\tHTMLZ files which were discarded because they were not referenced by the HTML (count: 1):\n"
            b"\t\timages/c.png\n\tnote: if this is just one image, it is typically because Calibre erroneously"
            b" duplicated the cover image.\n\n"
            b"\tfiles which were referenced but missing in the HTMLZ (count: 1):\n"
            b"\t\timages/gone.png\n\n\tfont stacks:\n",
            header)


class SmallDocuments(RewriteTest):
    def test_small_documents(self):
        anchor = '<a id="tavrel-skip-cover"></a>'
        cases = [
            ("two body start tags get the anchor each",
             '<body><p>a</p><body class="x"><p>b</p></body>',
             '<body>%s<p>a</p><body class="x">%s<p>b</p></body>' % (anchor, anchor)),
            ("link with a further attribute is removed, others stay",
             '<link href="style.css" rel="stylesheet" type="text/css" media="all">\n'
             '<link rel="stylesheet" href="style.css">\n'
             '<link href="other.css" rel="stylesheet" type="text/css">\n'
             '<link href="style.css" rel="alternate stylesheet" type="text/css">\n<body>',
             '\n'
             '<link rel="stylesheet" href="style.css">\n'
             '<link href="other.css" rel="stylesheet" type="text/css">\n'
             '<link href="style.css" rel="alternate stylesheet" type="text/css">\n<body>' + anchor),
            ("empty and one-byte members, capital extension",
             '<body><img src="empty.png"><img src="one.JPG">',
             '<body>%s<!--\n--><img src="data:image/png;base64,"><!--\n-->'
             '<!--\n--><img src="data:image/jpeg;base64,eA=="><!--\n-->' % anchor),
            ("stylesheet link in svg ends with the svg element",
             '<body><p>keep 1</p><svg><link href="style.css" rel="stylesheet" type="text/css">'
             '</svg><p>keep 2</p><img src="one.JPG">',
             '<body>%s<p>keep 1</p><svg></svg><p>keep 2</p>'
             '<!--\n--><img src="data:image/jpeg;base64,eA=="><!--\n-->' % anchor),
            ("references that name no member stay as written",
             '<body><img src="one.JPG#p1"><img src="./one.JPG"><img src="data:image/png;base64,eA==">'
             '<img src="ONE.JPG">',
             '<body>%s<img src="one.JPG#p1"><img src="./one.JPG"><img src="data:image/png;base64,eA==">'
             '<img src="ONE.JPG">' % anchor),
        ]
        for name, markup, want in cases:
            with self.subTest(name):
                for old in self.tmp.iterdir():
                    old.unlink()
                output = self.convert({"index.html": "<html><head>" + markup, "style.css": "",
                                       "metadata.opf": "<package/>", "empty.png": b"", "one.JPG": b"x"})
                self.assertEqual(self.after_head(output).decode(), want)


class CharsetDeclarations(RewriteTest):
    def test_the_output_declares_its_charset_once(self):
        anchor = '<a id="tavrel-skip-cover"></a>'
        content_type = '<meta http-equiv="Content-Type" content="text/html; charset=utf-8"/>'
        compatible = '<meta http-equiv="X-UA-Compatible" content="IE=edge"/>'
        cases = [
            ("after an http-equiv that is no content type", compatible + content_type, compatible),
            ("two of one kind", '<meta charset="utf-8"/>' + content_type + '<meta charset="utf-8"/>', ""),
        ]
        for name, head, want in cases:
            with self.subTest(name):
                for old in self.tmp.iterdir():
                    old.unlink()
                output = self.convert({"index.html": "<html><head>" + head + "</head><body></body></html>",
                                       "style.css": "", "metadata.opf": "<package/>"})
                self.assertEqual(output.count(b"charset="), 1)
                self.assertEqual(self.after_head(output).decode(), want + "</head><body>" + anchor + "</body></html>")


class ReferencesThatAreNotUtf8(RewriteTest):
    def test_src_is_decoded_with_replacement_characters_before_the_lookup(self):
        index = b'<html><head><body><img src="\xff.png"><img src="gone\xfe.png">'
        output = self.convert({"index.html": index, "style.css": "", "metadata.opf": "<package/>",
                               "\ufffd.png": b"x"})
        header, _, _ = split_output(output)
        header.decode("utf-8")
        self.assertIn("\tfiles which were referenced but missing in the HTMLZ (count: 1):\n"
                      "\t\tgone\ufffd.png\n".encode(), header)
        self.assertIn(b"not referenced by the HTML (count: 0):\n", header)
        # The document itself keeps its bytes where nothing was embedded.
        self.assertEqual(self.after_head(output),
                         b'<body><a id="tavrel-skip-cover"></a><!--\n--><img src="data:image/png;'
                         b'base64,eA=="><!--\n--><img src="gone\xfe.png">')


class RewriteFailures(RewriteTest):
    def test_unembeddable_references_fail_with_the_mime_type_report(self):
        plain_index = b"<html><head><title>T</title></head><body><p>Hi</p></body></html>"
        cases = [
            ("cover with extension webp",
             {"index.html": plain_index, "metadata.opf": TINY_OPF % "cover.webp", "cover.webp": b"RIFF"},
             ["failed to determine mime type for file cover.webp", "no mimetype for extension webp"]),
            ("cover without extension",
             {"index.html": plain_index, "metadata.opf": TINY_OPF % "images/cover", "images/cover": b"x"},
             ["failed to determine mime type for file images/cover", "no extension for src=images/cover"]),
            ("img without extension",
             {"index.html": b'<html><head></head><body><img src="images/photo"></body></html>',
              "metadata.opf": "<package/>", "images/photo": b"x"},
             ["failed to determine mime type for file images/photo", "no extension for src=images/photo"]),
        ]
        for name, members, causes in cases:
            with self.subTest(name):
                for old in self.tmp.iterdir():
                    old.unlink()
                members = {"style.css": "", **members}
                book, result = self.run_book(members)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(), failure_report(book, *causes).decode())
                self.assertFalse((self.tmp / "book.epub.html").exists())

    def test_a_failure_after_images_were_embedded_leaves_the_old_output_untouched(self):
        # The images before the failing one are already streaming into the
        # output when it fails: no fragment may remain, and with -f the old
        # output stays as it was. A member that cannot be read is reported
        # before a later member of unknown type, in document order.
        index = (b'<html><head></head><body><img src="a.png"><img src="big.jpg">'
                 b'<img src="broken.png"><img src="photo.webp"></body></html>')
        big = bytes(range(256)) * (3 << 12)  # 3 MiB, more than the output's buffer
        members = htmlz.minimal_members(index_html=index) + [
            htmlz.Member("a.png", b"png"), htmlz.Member("big.jpg", big),
            htmlz.Member("broken.png", b"broken"), htmlz.Member("photo.webp", b"RIFF")]
        archive = self.tmp / "book.htmlz"
        archive.write_bytes(htmlz.corrupt_crc(htmlz.htmlz_bytes(members), "broken.png"))
        for force in (False, True):
            with self.subTest(force=force):
                output = self.tmp / "book.epub.html"
                if force:
                    output.write_bytes(b"old")
                book = self.tmp / "book.epub"
                write_recipe(book, htmlz=str(archive))
                result = run_with_fake(str(book), *(["-f"] if force else []))
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(), failure_report(book, "CRC error").decode())
                self.assertEqual(sorted(p.name for p in self.tmp.iterdir()),
                                 sorted(["book.htmlz", "book.epub"] + (["book.epub.html"] if force
                                                                       else [])))
                if force:
                    self.assertEqual(output.read_bytes(), b"old")

    def test_document_without_body_converts_unchanged(self):
        index = b"<html><head><title>T</title></head>\n<p>no body tag</p></html>"
        output = self.convert({"index.html": index, "style.css": "", "metadata.opf": "<package/>"})
        self.assertEqual(self.after_head(output), index[len(b"<html><head>"):])


if __name__ == "__main__":
    unittest.main()
