"""Hostile archives and members of modest real size: each ends with a clear
error or a correct output, quickly and within memory proportional to what
the archive really holds."""

import unittest

from hostile import SANITIZED, HostileTest
from support.zip_entries import (MB, Entry, book_members, deflated, deflated_zeros, plain,
                                 write_zip)

SECRET = b"TAVREL-HOSTILE-SECRET-7d1f"


class HostileArchives(HostileTest):
    def test_member_claiming_one_terabyte_fails_without_reserving_it(self):
        data = b"\x89PNG\r\n\x1a\n" + b"\0" * 1000
        member = deflated("images/big.png", [data], len(data))
        member.size = 1 << 40
        path = self.tmp / "terabyte.htmlz"
        write_zip(path, book_members(b'<img src="images/big.png"/>') + [member])
        result = self.convert("central directory claims a 1 TB member", path, 64 * MB)
        self.assert_failed_with(
            result, "member images/big.png holds 1008 bytes, but the central directory says "
                    "1099511627776")

    def test_member_inflating_past_its_claim_stops_there(self):
        # 8 GiB of zeros behind a claim of 1000 bytes: inflating it all takes
        # tens of seconds, stopping at the first byte too many takes none.
        member = deflated_zeros("images/zeros.png", 8 << 30, 1000)
        path = self.tmp / "past-claim.htmlz"
        write_zip(path, book_members(b'<img src="images/zeros.png"/>') + [member])
        result = self.convert("8 GiB of zeros in a member that claims 1000 bytes", path, 64 * MB,
                              seconds_bound=10)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.endswith(
            b"member images/zeros.png holds more than the 1000 bytes the central directory "
            b"says\n"), result.stderr)

    def test_hundred_thousand_members_convert(self):
        members = book_members(b'<img src="images/99999.png"/>')
        members += [Entry("images/%d.png" % i, b"%d" % i) for i in range(100_000)]
        path = self.tmp / "many.htmlz"
        write_zip(path, members)
        result = self.convert("100 000 members", path, 256 * MB, outcome_pattern=r"^output ")
        html = result.output.read_bytes()
        self.assertIn(b'src="data:image/png;base64,OTk5OTk="', html)


class HostileInputBook(HostileTest):
    """The input EPUB is read before Calibre runs, for the repair and for what
    it says of itself: what it claims is checked before it is read, and its
    package is planned in time linear in its size."""

    CONTAINER = (b'<?xml version="1.0"?><container version="1.0" '
                 b'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                 b'<rootfile full-path="OEBPS/content.opf" '
                 b'media-type="application/oebps-package+xml"/></rootfiles></container>')

    def small_htmlz(self):
        path = self.tmp / "small.htmlz"
        write_zip(path, book_members())
        return path

    @unittest.skipIf(SANITIZED, "AddressSanitizer needs more address space than the limit")
    def test_a_description_claiming_a_gigabyte_is_refused_before_it_is_read(self):
        # A few megabytes of book whose container or package document
        # inflates to 1 GiB at a ratio DEFLATE allows: before, it was read
        # whole, twice.
        cases = [
            ("container", "META-INF/container.xml", []),
            ("package", "OEBPS/content.opf", [plain("META-INF/container.xml", self.CONTAINER)]),
        ]
        for case, name, before in cases:
            with self.subTest(case):
                zeros = deflated_zeros(name, 1 << 30, 1 << 30)
                result = self.convert("a 1 GiB %s in a small EPUB" % case, self.small_htmlz(),
                                      64 * MB, address_space=256 * MB,
                                      book_entries=before + [zeros])
                self.assert_failed_with(
                    result, "failed to read the package document of the input book",
                    "%s in the input book is larger than 16 MiB (1073741824 bytes)" % name)

    def test_a_package_of_a_hundred_thousand_pages_is_planned_at_once(self):
        # Before, each page of the spine was looked for in the whole manifest:
        # 41 s for this book before Calibre started.
        count = 100_000
        items = b"".join(b'<item id="p%d" href="p%d.xhtml" media-type="application/xhtml+xml"/>'
                         % (i, i) for i in range(count))
        refs = b"".join(b'<itemref idref="p%d"/>' % i for i in range(count))
        opf = (b'<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" '
               b'version="3.0"><metadata/><manifest>' + items + b'</manifest><spine>' + refs
               + b'</spine></package>')
        # Its tree, read once for the repair and once for the language.
        self.convert("a package of 100 000 pages", self.small_htmlz(), 256 * MB,
                     outcome_pattern=r"^output ", seconds_bound=20,
                     book_entries=[plain("META-INF/container.xml", self.CONTAINER),
                                   plain("OEBPS/content.opf", opf)])


class HostileStylesheetResources(HostileTest):
    def test_a_stylesheet_full_of_urls_and_unclosed_tokens_converts(self):
        # 200 000 references to one small member, each embedded where it stands, among
        # unclosed strings, malformed urls and a comment that never ends.
        refs = b"".join(b"    b%d: url(images/a.png) url(\"./images/a.png\") url(a b) \"x\n" % i
                        for i in range(100_000))
        style = b".a {\n" + refs + b"}\n.z {\n    c: url(images/a.png) /* url(images/a.png)\n}\n"
        path = self.tmp / "urls.htmlz"
        write_zip(path, book_members(style_css=style) + [plain("images/a.png", b"\x89PNG")])
        result = self.convert("200 000 url() references to one member", path, 512 * MB,
                              outcome_pattern=r"^output ",
                              options=("--inline-stylesheet-resources",))
        html = result.output.read_bytes()
        self.assertEqual(html.count(b'url("data:image/png;base64,iVBORw==")'), 200_001)
        self.assertEqual(html.count(b"url(images/a.png)"), 1)


class HostilePackageDocument(HostileTest):
    def test_external_entity_naming_a_local_file_is_not_read(self):
        secret = self.tmp / "secret.txt"
        secret.write_bytes(SECRET)
        opf = (b'<?xml version="1.0"?>\n<!DOCTYPE package [<!ENTITY s SYSTEM "file://%s">]>\n'
               b'<package xmlns="http://www.idpf.org/2007/opf"><metadata><title>&s;</title>'
               b'</metadata><guide><reference type="cover" href="&s;"/></guide></package>'
               % str(secret).encode())
        path = self.tmp / "xxe.htmlz"
        write_zip(path, book_members(metadata_opf=opf))
        result = self.convert("metadata.opf with an external entity naming a local file", path,
                              64 * MB)
        self.assertNotIn(SECRET, result.stderr)
        # An attribute may not refer to an external entity: the document is not well-formed.
        self.assert_failed_with(result, "failed to parse metadata.opf in HTMLZ as XML",
                                "libxml2 could not parse XML: line 3: Attribute references "
                                "external entity 's'")

    def test_entity_expansion_bomb_is_refused(self):
        levels = [b'<!ENTITY l0 "lollollollollollollollollollol">']
        for i in range(1, 10):
            levels.append(b'<!ENTITY l%d "%s">' % (i, b"&l%d;" % (i - 1) * 10))
        opf = (b'<?xml version="1.0"?>\n<!DOCTYPE package [' + b"".join(levels) + b"]>\n"
               b'<package xmlns="http://www.idpf.org/2007/opf"><guide>'
               b'<reference type="cover" href="&l9;"/></guide></package>')
        path = self.tmp / "laughs.htmlz"
        write_zip(path, book_members(metadata_opf=opf))
        result = self.convert("metadata.opf with an entity-expansion bomb", path, 64 * MB)
        self.assert_failed_with(result, "failed to parse metadata.opf in HTMLZ as XML",
                                "libxml2 could not parse XML: line 3: Detected an entity "
                                "reference loop")

    def test_node_bomb_is_refused_before_it_is_parsed(self):
        size = 100 * MB
        opf = deflated("metadata.opf", [b"<package>", (b"<a/>" * (MB // 4)) * 100, b"</package>"],
                       size + 19)
        path = self.tmp / "nodes.htmlz"
        write_zip(path, book_members()[:2] + [opf])
        self.convert("metadata.opf of 100 MB of empty elements", path, 64 * MB + 2 * size,
                     outcome_pattern=r"^metadata\.opf in HTMLZ is larger than 16 MiB "
                                     r"\(104857619 bytes\)$")


class HostileDocuments(HostileTest):
    def test_fifty_megabytes_of_unclosed_tags(self):
        index = b"<html><head></head><body>" + b"<div><span><b>" * (50 * MB // 14)
        path = self.tmp / "unclosed.htmlz"
        write_zip(path, book_members(index_html=index))
        # The document in memory, and its rewrite streamed out.
        self.convert("index.html of 50 MB of unclosed tags", path, 64 * MB + 2 * len(index),
                     outcome_pattern=r"^output ")

    def test_fifty_megabytes_of_unclosed_svg_elements(self):
        index = b"<html><head></head><body><svg>" + b"<g><a>" * (50 * MB // 6)
        path = self.tmp / "unclosed-svg.htmlz"
        write_zip(path, book_members(index_html=index))
        # The content tracker keeps a frame (with the element's name) for every
        # open foreign element: some 100 bytes at peak for each 3 input bytes.
        self.convert("index.html of 50 MB of unclosed SVG elements", path, 64 * MB + 12 * len(index),
                     outcome_pattern=r"^output ")

    def test_end_tags_that_match_nothing_deep_inside_foreign_object(self):
        # Each </zz> names no open element; looking for one through the
        # 200 000 open divs every time took minutes.
        index = (b"<html><head></head><body><svg><foreignObject>" + b"<div>" * 200_000
                 + b"</zz>" * 200_000 + b'<img src="images/a.png"/></body></html>')
        path = self.tmp / "end-tags.htmlz"
        write_zip(path, book_members(index_html=index) + [plain("images/a.png", b"png")])
        result = self.convert("200 000 unmatched end tags under 200 000 divs in foreignObject",
                              path, 64 * MB, outcome_pattern=r"^output ", seconds_bound=10)
        self.assertIn(b'<!--\n--><img src="data:image/png;base64,cG5n"/><!--\n-->',
                      result.output.read_bytes())

    def test_ten_megabyte_stylesheet_on_one_line(self):
        rule = b".c%d{font-family:Georgia,serif;font-size:0.8em;text-align:justify}"
        css = b"".join(rule % i for i in range(10 * MB // 64))[: 10 * MB]
        path = self.tmp / "css.htmlz"
        write_zip(path, book_members(style_css=css))
        self.convert("style.css of 10 MB on one line", path, 64 * MB + 12 * len(css),
                     outcome_pattern=r"^output ")

    def test_six_megabyte_font_name_is_replaced_without_a_pattern(self):
        stack = b"Georgia, " + b"a" * (6 * MB)
        css = b"p {\n    font-family: " + stack + b";\n}\n"
        path = self.tmp / "font-name.htmlz"
        write_zip(path, book_members(style_css=css))
        result = self.convert("style.css with a 6 MB font name", path, 64 * MB + 12 * len(css),
                              outcome_pattern=r"^output ")
        self.assertIn(b"font-family: var(--base-font-family); /* was font-family: " + stack +
                      b" */ /* tavrel */", result.output.read_bytes())


class HostileHeadings(HostileTest):
    def test_headings_that_never_close_give_a_bounded_table_of_contents(self):
        # A heading left open runs to the end of the book, and each heading opens inside the
        # one before: following every one's text would take time and memory that grow with
        # the square of their number.
        body = (b"<h1>" + b"word <br>" * 500_000 + b"<h2>x<h3>y" * 300_000
                + b"<svg><foreignObject>" + b"<h1>no" * 100_000)
        path = self.tmp / "headings.htmlz"
        write_zip(path, book_members(body))
        result = self.convert("a heading never closed, 600 000 inside each other", path, 512 * MB,
                              outcome_pattern=r"^output ", options=("--toc",), seconds_bound=60)
        html = result.output.read_bytes()
        nav = html[html.index(b"<nav "):html.index(b"</nav>")]
        # The list stops at its bound; the header says so.
        self.assertEqual(nav.count(b"<li>"), 10_000)
        self.assertIn(b"<li><a href=\"#tavrel-toc-1\">word word", nav)
        self.assertLess(nav.index(b"</a>"), 400)
        self.assertIn(b"\n\n\ttable of contents: 10000 entries from the book's h1, h2 and h3 "
                      b"headings (the list stops at the first 10000 of its 600001 headings)\n",
                      html[:64 * 1024])

    def test_forty_megabytes_of_bare_headings_stay_within_memory_and_list_ten_thousand(self):
        # 40 MB of "<h1>" deflate to some 40 KB; each heading once cost some 270 bytes.
        headings = b"<h1>" * (10 * MB)
        index = b"<html><head><title>T</title></head><body>" + headings + b"</body></html>"
        path = self.tmp / "bare-headings.htmlz"
        write_zip(path, book_members(index_html=index))
        self.assertLess(path.stat().st_size, 100 * 1024)
        result = self.convert("40 MB of bare <h1> in a small HTMLZ", path, 64 * MB + 4 * len(index),
                              outcome_pattern=r"^output ", options=("--toc",), seconds_bound=120,
                              # AddressSanitizer reserves terabytes of address space up front.
                              address_space=None if SANITIZED else 2 * 1024 * MB)
        # The document as it was, but for the ten thousand ids and the list.
        self.assertLess(result.output.stat().st_size, len(index) + 2 * MB)
        html = result.output.read_bytes()
        nav = html[html.index(b"<nav "):html.index(b"</nav>")]
        self.assertEqual(nav.count(b"<li>"), 10_000)
        self.assertEqual(html.count(b'<h1 id="tavrel-toc-'), 10_000)


if __name__ == "__main__":
    unittest.main()
