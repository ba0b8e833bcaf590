"""--toc through the real binary: the table of contents after the cover, the ids it links to,
and a book without headings or without the option left as it was."""
import re
import unittest

from support import htmlz
from support.epub import container_xml
from support.recipes import run_with_fake, write_recipe, write_recipe_book
from support.report import failure_report
from support.scratch import TempDirTest

COVER_OPF = (
    '<?xml version="1.0" encoding="utf-8"?>\n'
    '<package xmlns="http://www.idpf.org/2007/opf" version="2.0">\n'
    "  <metadata/>\n"
    '  <guide>\n    <reference type="cover" href="cover.png"/>\n  </guide>\n'
    "</package>\n"
)
CHAPTERS = (
    "<html><head><title>T</title>"
    '<link href="style.css" rel="stylesheet" type="text/css" /></head>\n'
    '<body class="calibre">\n'
    '<h1 class="title">The <i>Long</i> Voyage</h1>\n'
    '<p id="tavrel-toc-2">A paragraph that takes a name the contents would give.</p>\n'
    '<h2 id="ch1">Chapter 1<br/>Out &amp; About</h2>\n<p>Text.</p>\n'
    "<h3>A scene</h3>\n<p>Text.</p>\n"
    '<svg xmlns="http://www.w3.org/2000/svg"><foreignObject><h2>Not listed</h2>'
    "</foreignObject></svg>\n"
    "<h2>Chapter 2 &lt;the end&gt;</h2>\n<p>Text.</p>\n"
    "</body></html>"
)
WANT_NAV = (
    '<nav class="tavrel-toc" aria-labelledby="tavrel-toc-label">\n<details open>\n'
    '<summary id="tavrel-toc-label" lang="en">Contents</summary>\n<ol>\n'
    '<li><a href="#tavrel-toc-1">The Long Voyage</a>\n<ol>\n'
    '<li><a href="#ch1">Chapter 1 Out &amp; About</a>\n<ol>\n'
    '<li><a href="#tavrel-toc-3">A scene</a></li>\n</ol>\n</li>\n'
    '<li><a href="#tavrel-toc-4">Chapter 2 &lt;the end&gt;</a></li>\n</ol>\n</li>\n'
    "</ol>\n</details>\n</nav>\n"
)
NOTE = "\n\n\ttable of contents: 4 entries from the book's h1, h2 and h3 headings"
STYLE = ("\n/* tavrel: contents */\nnav.tavrel-toc summary {\n    cursor: pointer;\n"
         "    font-size: 1.5em;\n    font-weight: bold;\n    margin: 0.83em 0;\n}\n")


class TableOfContents(TempDirTest):
    def convert(self, index, *options, opf="<package/>"):
        book = self.tmp / "book.epub"
        write_recipe(book, {"index.html": index, "style.css": "p { margin: 0 }",
                            "metadata.opf": opf, "cover.png": b"\x89PNG"})
        result = run_with_fake("-f", *options, str(book))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return (self.tmp / "book.epub.html").read_text(encoding="utf-8")

    def test_the_nav_follows_the_cover_and_the_headings_get_their_ids(self):
        plain = self.convert(CHAPTERS, opf=COVER_OPF)
        output = self.convert(CHAPTERS, "--toc", opf=COVER_OPF)
        anchor = '<a id="tavrel-skip-cover"></a>\n'
        self.assertIn('<img class="tavrel-cover" alt="Book cover" src="data:image/png;base64,'
                      'iVBORw==" />\n' + anchor + WANT_NAV + '\n<h1 class="title" id="tavrel-toc-1">',
                      output)
        for tag in ('<h2 id="ch1">', '<h3 id="tavrel-toc-3">', '<h2 id="tavrel-toc-4">',
                    "<foreignObject><h2>Not listed</h2>"):
            self.assertIn(tag, output)
        # Nothing else changes: without the nav, its style, the header's note and the added
        # ids it is the output without --toc.
        self.assertEqual((output.count(NOTE), output.count(STYLE)), (1, 1))
        stripped = output.replace(WANT_NAV, "", 1).replace(NOTE, "", 1).replace(STYLE, "", 1)
        stripped = re.sub(r'(<h[1-3][^>]*) id="tavrel-toc-\d+"', r"\1", stripped)
        self.assertEqual(stripped, plain)

    def test_without_a_cover_the_nav_follows_the_skip_anchor(self):
        output = self.convert(CHAPTERS, "--toc")
        self.assertIn('<body class="calibre"><a id="tavrel-skip-cover"></a>\n' + WANT_NAV + "\n<h1",
                      output)

    def test_a_book_without_headings_is_as_without_the_option(self):
        index = ('<html><head></head><body><p id="tavrel-toc-1">Text</p><h4>Four</h4>'
                 "<svg><foreignObject><h1>x</h1></foreignObject></svg></body></html>")
        self.assertEqual(self.convert(index, "--toc"), self.convert(index))
        self.assertNotIn("<nav", self.convert(index, "--toc"))

    def test_headings_inside_a_template_are_not_listed(self):
        # A template's content is no part of the page: a link to a heading there goes nowhere.
        index = ('<html><head></head><body><template id="t"><h1>Hidden</h1><h2 id="in">Also</h2>'
                 '<template><h3>Deeper</h3></template></template><h1>Shown</h1><p>x</p>'
                 '<div><template><h2>Not either</h2></template><h2>Second</h2></div></body></html>')
        output = self.convert(index, "--toc")
        nav = output[output.index("<nav "):output.index("</nav>")]
        self.assertEqual(re.findall(r'<a href="#([^"]*)">([^<]*)</a>', nav),
                         [("tavrel-toc-1", "Shown"), ("tavrel-toc-2", "Second")])
        self.assertIn("<template><h2>Not either</h2></template>", output)
        self.assertIn('<h1 id="tavrel-toc-1">Shown</h1>', output)

    def test_markup_that_cannot_be_followed_fails_with_the_option_named(self):
        # A stray end tag in SVG leaves the parsing state open; the rewrite copies the rest
        # only when no rule of its own could look there. With the book's scripts kept, their
        # rules only count, but the headings pass looks at every element.
        index = "<html><head></head><body><svg><g></div></g></svg><p>a</p></body></html>"
        self.assertIn("<p>a</p>", self.convert(index, "--keep-book-scripts"))
        book = self.tmp / "book.epub"
        result = run_with_fake("-f", "--toc", "--keep-book-scripts", str(book))
        self.assertEqual((result.returncode, result.stderr), (1, failure_report(
            book, "failed to find the headings for the table of contents",
            "cannot settle the HTML parsing state while streaming",
            "</div> at byte 33 matches no open element of the svg content")))
        self.assertIn("<p>a</p>", (self.tmp / "book.epub.html").read_text())  # the old output
        # Dropped, they look at every element too, and a script past that place could stay.
        result = run_with_fake("-f", str(book))
        self.assertEqual((result.returncode, result.stderr), (1, failure_report(
            book, "cannot find every script of the book to drop it",
            "cannot settle the HTML parsing state while streaming",
            "</div> at byte 33 matches no open element of the svg content")))

    def test_a_failure_before_that_markup_is_reported_first(self):
        # In document order: the member that cannot be read and the image of unknown type
        # come before the markup that stops the headings.
        stuck = b"<svg><g></div></g></svg><p>a</p></body></html>"
        cases = [
            ("member that cannot be read", b'<img src="broken.png">', ["CRC error"]),
            ("image of unknown type", b'<img src="photo.webp">',
             ["failed to determine mime type for file photo.webp",
              "no mimetype for extension webp"]),
        ]
        for name, before, causes in cases:
            with self.subTest(name):
                index = b"<html><head></head><body>" + before + stuck
                members = htmlz.minimal_members(index_html=index) + [
                    htmlz.Member("broken.png", b"broken"), htmlz.Member("photo.webp", b"RIFF")]
                archive = self.tmp / "book.htmlz"
                archive.write_bytes(htmlz.corrupt_crc(htmlz.htmlz_bytes(members), "broken.png"))
                book = write_recipe(self.tmp / "book.epub", htmlz=str(archive))
                result = run_with_fake("--toc", str(book))
                self.assertEqual((result.returncode, result.stderr),
                                 (1, failure_report(book, *causes)))
                self.assertFalse((self.tmp / "book.epub.html").exists())


CONTAINER = container_xml()
OPF = ('<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">'
       '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:language>{language}</dc:language>'
       '</metadata><manifest>{nav}'
       '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
       '<item id="t" href="text/title.xhtml" media-type="application/xhtml+xml"/>'
       '<item id="c" href="text/one.xhtml" media-type="application/xhtml+xml"/>'
       '</manifest><spine toc="ncx"><itemref idref="t"/><itemref idref="c"/></spine></package>')
NAV_ITEM = '<item id="nav" href="nav.xhtml" properties="nav" media-type="application/xhtml+xml"/>'
XHTML = '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>x</title></head><body>{}</body></html>'
NAV_DOC = XHTML.format(
    '<nav xmlns:epub="http://www.idpf.org/2007/ops" epub:type="toc"><h1>Inhalt</h1><ol>'
    '<li><a href="text/title.xhtml">Title page</a></li>'
    '<li><a href="text/one.xhtml#c1">Chapter &amp; One</a><ol>'
    '<li><a href="text/one.xhtml#s2">The second scene</a></li></ol></li></ol></nav>')
NCX = ('<?xml version="1.0"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">'
       '<navMap><navPoint id="a"><navLabel><text>From the NCX</text></navLabel>'
       '<content src="text/one.xhtml#s2"/></navPoint></navMap></ncx>')
# The book's pages, and the index.html that Calibre merges from them: each body a div with an
# id, each id renamed in order.
PAGES = {
    "OEBPS/text/title.xhtml": XHTML.format('<h1>The Book</h1><h2>A subtitle</h2>'),
    "OEBPS/text/one.xhtml": XHTML.format('<h1 id="c1">Chapter One</h1><p id="s1">x</p>'
                                         '<p>Scene</p><h2 id="s2">Two</h2><p>y</p>'),
}
MERGED = ('<html><head><title>T</title></head><body>'
          '<div id="calibre_link-0"><h1>The Book</h1><h2>A subtitle</h2></div>\n\n'
          '<div id="calibre_link-1"><h1 id="calibre_link-2">Chapter One</h1>'
          '<p id="calibre_link-3">x</p><p>Scene</p><h2 id="calibre_link-4">Two</h2><p>y</p></div>'
          '</body></html>')


class BooksOwnNavigation(TempDirTest):
    def convert(self, book_members, index=MERGED):
        members = {"index.html": index, "style.css": "", "metadata.opf": "<package/>"}
        book = write_recipe_book(self.tmp / "book.epub", book_members, members)
        result = run_with_fake("-f", "--toc", str(book))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        output = (self.tmp / "book.epub.html").read_text(encoding="utf-8")
        nav = output[output.index("<nav "):output.index("</nav>")]
        return output, re.findall(r'<li><a href="#([^"]*)">([^<]*)</a>', nav)

    def test_its_titles_and_order_where_its_targets_are_found(self):
        book = {"META-INF/container.xml": CONTAINER, "OEBPS/content.opf": OPF.format(nav=NAV_ITEM, language="en"),
                "OEBPS/nav.xhtml": NAV_DOC, "OEBPS/toc.ncx": NCX, **PAGES}
        output, links = self.convert(book)
        self.assertEqual(links, [("calibre_link-0", "Title page"),
                                 ("calibre_link-2", "Chapter &amp; One"),
                                 ("calibre_link-4", "The second scene")])
        self.assertIn("\ttable of contents: 3 entries from the book's own navigation\n", output)
        self.assertNotRegex(output, r'id="tavrel-toc-\d')

    def test_a_first_page_that_calibre_left_out_takes_its_entries_along(self):
        # Calibre keeps a cover page's image apart and leaves the page out of index.html.
        book = {"META-INF/container.xml": CONTAINER, "OEBPS/content.opf": OPF.format(nav=NAV_ITEM, language="en"),
                "OEBPS/nav.xhtml": NAV_DOC, **PAGES}
        index = MERGED.replace('<div id="calibre_link-0"><h1>The Book</h1><h2>A subtitle</h2></div>',
                               "")
        _, links = self.convert(book, index)
        self.assertEqual(links, [("calibre_link-2", "Chapter &amp; One"),
                                 ("calibre_link-4", "The second scene")])

    def test_the_ncx_of_a_book_without_a_navigation_document(self):
        book = {"META-INF/container.xml": CONTAINER, "OEBPS/content.opf": OPF.format(nav="", language="en"),
                "OEBPS/toc.ncx": NCX, **PAGES}
        _, links = self.convert(book)
        self.assertEqual(links, [("calibre_link-4", "From the NCX")])

    def test_the_headings_when_the_targets_cannot_be_trusted(self):
        book = {"META-INF/container.xml": CONTAINER, "OEBPS/content.opf": OPF.format(nav=NAV_ITEM, language="en"),
                "OEBPS/nav.xhtml": NAV_DOC, **PAGES}
        # Calibre left out an element with an id (one it hid): no position can be trusted.
        index = MERGED.replace('<p id="calibre_link-3">x</p>', "")
        output, links = self.convert(book, index)
        # The title page's subtitle is no chapter.
        self.assertEqual([text for _, text in links], ["The Book", "Chapter One", "Two"])
        self.assertIn("\ttable of contents: 3 entries from the book's h1, h2 and h3 headings; the book's "
                      "own navigation is left out: its targets could not be placed in index.html\n",
                      output)

    def test_a_navigation_that_mostly_points_nowhere_gives_way_to_the_headings(self):
        # One entry of five leads to something index.html holds: a page the spine does not
        # have, and ids that their pages do not have.
        nav = XHTML.format(
            '<nav xmlns:epub="http://www.idpf.org/2007/ops" epub:type="toc"><ol>'
            '<li><a href="text/one.xhtml#c1">Chapter One</a></li>'
            '<li><a href="text/gone.xhtml">Gone</a></li>'
            '<li><a href="text/one.xhtml#nowhere">Nowhere</a></li>'
            '<li><a href="text/one.xhtml#s9">Nine</a></li>'
            '<li><a href="text/other.xhtml#c2">Other</a></li></ol></nav>')
        book = {"META-INF/container.xml": CONTAINER, "OEBPS/content.opf": OPF.format(nav=NAV_ITEM, language="en"),
                "OEBPS/nav.xhtml": nav, **PAGES}
        output, links = self.convert(book)
        self.assertEqual([text for _, text in links], ["The Book", "Chapter One", "Two"])
        self.assertIn("\ttable of contents: 3 entries from the book's h1, h2 and h3 headings; the book's "
                      "own navigation is left out: 4 of its 5 entries point at nothing in index.html\n",
                      output)

    def test_the_label_is_in_the_books_language(self):
        cases = [("de", '<summary id="tavrel-toc-label">Inhalt</summary>'),
                 ("fr-CA", '<summary id="tavrel-toc-label">Table des matières</summary>'),
                 ("ja", '<summary id="tavrel-toc-label">目次</summary>'),
                 ("en-US", '<summary id="tavrel-toc-label">Contents</summary>'),
                 ("haw", '<summary id="tavrel-toc-label" lang="en">Contents</summary>')]
        for language, want in cases:
            with self.subTest(language):
                book = {"META-INF/container.xml": CONTAINER,
                        "OEBPS/content.opf": OPF.format(nav=NAV_ITEM, language=language),
                        "OEBPS/nav.xhtml": NAV_DOC, **PAGES}
                output, _ = self.convert(book)
                self.assertTrue(output.startswith(f'<!DOCTYPE html>\n<html lang="{language}">'), output[:60])
                self.assertIn('<nav class="tavrel-toc" aria-labelledby="tavrel-toc-label">\n<details open>\n'
                              + want + "\n<ol>\n", output)


if __name__ == "__main__":
    unittest.main()
