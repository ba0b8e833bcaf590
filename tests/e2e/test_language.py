"""The book's language and the way its text runs on <html>, taken from the
input book (an EPUB's package and pages, a MOBI's EXTH header) and never
guessed; the charset declaration first in the head, within the first 1024
bytes; and an output of every form refused as an input."""
import struct

from support.epub import container_xml
from support.outputs import output_start
from support.recipes import run_with_fake, write_recipe, write_recipe_book
from support.report import failure_report, quoted
from support.scratch import TempDirTest
from test_screening import palmdb

CONTAINER = container_xml()

MEMBERS = {
    "index.html": '<html><head><meta http-equiv="Content-Type" content="text/html;charset=utf-8" />'
                  '<title>T</title></head><body><p>x</p></body></html>',
    "style.css": "",
    "metadata.opf": '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf"/>',
}


def package(language="", spine='page-progression-direction="rtl"', package_attributes=""):
    return ('<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" '
            f'{package_attributes}><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">{language}'
            '</metadata><manifest><item id="p" href="p.xhtml" media-type="application/xhtml+xml"/>'
            f'</manifest><spine {spine}><itemref idref="p"/></spine></package>')


def epub(**opf):
    page = opf.pop("page", "<html><body/></html>")
    return {"META-INF/container.xml": CONTAINER, "OEBPS/content.opf": package(**opf),
            "OEBPS/p.xhtml": page}


def pages_epub(pages):
    """A book without a language whose spine is `pages`, in order."""
    items = "".join(f'<item id="p{i}" href="p{i}.xhtml" media-type="application/xhtml+xml"/>'
                    for i in range(len(pages)))
    refs = "".join(f'<itemref idref="p{i}"/>' for i in range(len(pages)))
    opf = ('<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">'
           f'<metadata/><manifest>{items}</manifest><spine>{refs}</spine></package>')
    members = {"META-INF/container.xml": CONTAINER, "OEBPS/content.opf": opf}
    members.update({f"OEBPS/p{i}.xhtml": page for i, page in enumerate(pages)})
    return members


def exth_mobi(*records):
    """A MOBI book whose first record carries an EXTH header of (type, bytes) records."""
    palmdoc = struct.pack(">HHIHHHH", 1, 0, 5, 1, 4096, 0, 0)
    mobi = bytearray((b"MOBI" + struct.pack(">III", 232, 2, 65001)).ljust(232, b"\0"))
    struct.pack_into(">I", mobi, 0x80 - 16, 0x50)
    entries = b"".join(struct.pack(">II", kind, 8 + len(data)) + data for kind, data in records)
    exth = b"EXTH" + struct.pack(">II", 12 + len(entries), len(records)) + entries
    return palmdb([palmdoc + bytes(mobi) + exth, b"text"])


class BookLanguage(TempDirTest):
    def convert(self, path):
        result = run_with_fake(str(path), "-f", "--text-fragments-polyfill", "none")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return (self.tmp / (path.name + ".html")).read_bytes()

    def test_html_start_tag_says_what_the_input_book_says_and_nothing_else(self):
        cases = [
            ("an EPUB's language and spine direction",
             epub(language="<dc:language>ar</dc:language>"), "ar", "rtl"),
            ("a malformed dc:language gives way to xml:lang",
             epub(language="<dc:language>German (Swiss)</dc:language>", spine="",
                  package_attributes='xml:lang="de-CH"'), "de-CH", None),
            ("the first page's dir",
             epub(language="<dc:language>he</dc:language>", spine="",
                  page='<html xmlns="http://www.w3.org/1999/xhtml" dir="rtl"><body/></html>'),
             "he", "rtl"),
            ("a Japanese book turning its pages right to left runs left to right",
             epub(language="<dc:language>ja</dc:language>"), "ja", None),
            ("a language written right to left, with no direction given",
             epub(language="<dc:language>fa</dc:language>", spine=""), "fa", "rtl"),
            ("no language: the dir that most pages say",
             pages_epub(['<html dir="ltr"><body/></html>', '<html dir="rtl"><body/></html>',
                         '<html dir="rtl"><body/></html>']), None, "rtl"),
            ("markup in the language is left out",
             epub(language='<dc:language>en"&gt;&lt;script&gt;alert(1)&lt;/script&gt;</dc:language>',
                  spine='page-progression-direction="rtl&quot; onload=&quot;x"'), None, None),
            ("a ZIP that is no EPUB", {"readme.txt": "hello"}, None, None),
            ("the last package document of a name, the one Calibre reads",
             [("META-INF/container.xml", CONTAINER),
              ("OEBPS/content.opf", package("<dc:language>fr</dc:language>", spine="")),
              ("OEBPS/content.opf", package("<dc:language>de</dc:language>", spine="")),
              ("OEBPS/p.xhtml", "<html/>")], "de", None),
            ("the package after another rendition, the one Calibre reads",
             {"META-INF/container.xml": CONTAINER.replace(
                 "<rootfile ", '<rootfile full-path="fixed.opf" media-type="text/xml"/><rootfile '),
              "fixed.opf": package("<dc:language>fr</dc:language>", spine=""),
              "OEBPS/content.opf": package("<dc:language>nl</dc:language>", spine=""),
              "OEBPS/p.xhtml": "<html/>"}, "nl", None),
        ]
        for name, book_members, lang, direction in cases:
            with self.subTest(name):
                book = write_recipe_book(self.tmp / "book.epub", book_members, MEMBERS)
                output = self.convert(book)
                self.assertTrue(output.startswith(output_start(lang, direction)), output[:120])
                # Calibre's own, late declaration is gone: one declaration, first in the head.
                self.assertEqual(output.count(b"charset="), 1)
                self.assertLess(output.index(b'<meta charset="utf-8">'), 1024)
                book.unlink()

    def test_a_mobi_books_exth_records_give_its_language_and_the_way_its_text_runs(self):
        cases = [
            ("a language written right to left", exth_mobi((524, b"ar")), "ar", "rtl"),
            ("Japanese turning its pages right to left",
             exth_mobi((524, b"ja"), (527, b"rtl")), "ja", None),
            ("no language: the writing mode", exth_mobi((525, b"horizontal-rl")), None, "rtl"),
            ("language alone", exth_mobi((100, b"An Author"), (524, b"fr\0")), "fr", None),
            ("a language that is no tag", exth_mobi((524, b'fr" x="')), None, None),
        ]
        for name, content, lang, direction in cases:
            with self.subTest(name):
                book = self.tmp / "book.mobi"
                book.write_bytes(content)
                output = self.convert(book)
                self.assertTrue(output.startswith(output_start(lang, direction)), output[:120])
                book.unlink()

    def test_outputs_with_and_without_language_are_refused_as_inputs(self):
        for lang, direction in ((None, None), ("ar", "rtl"), ("de-CH", None)):
            with self.subTest(lang=lang, direction=direction):
                if lang:
                    book = write_recipe_book(self.tmp / "book.epub",
                                             epub(language=f"<dc:language>{lang}</dc:language>",
                                                  spine=f'page-progression-direction="{direction}"'
                                                  if direction else ""), MEMBERS)
                else:
                    book = write_recipe(self.tmp / "book.epub", MEMBERS)
                output = self.tmp / "book.epub.html"
                self.convert(book)
                self.assertTrue(output.read_bytes().startswith(output_start(lang, direction)))
                result = run_with_fake(str(output))
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(), failure_report(
                    output, f"input file {quoted(output)} was produced by tavrel, refusing to "
                    "convert it").decode())
                output.unlink()
                book.unlink()
