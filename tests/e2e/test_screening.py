"""The screening of inputs through the real binary. Inputs that pass reach the
ebook-convert test double, which turns anything that is not a JSON recipe
into a minimal valid HTMLZ, so passing shows as a successful run."""
import os
import shutil
import struct
import subprocess
import unittest

from support.outputs import output_start
from support.program import run_tavrel, VERSION
from support.recipes import run_with_fake, write_recipe
from support.report import failure_report, quoted
from support.scratch import TempDirTest

PREFIX = b"<!DOCTYPE html>\n<html><head><!--\n\tebook converted to HTML with tavrel "
QUICK_START = "/usr/share/calibre/quick_start/eng.epub"


def palmdb(records, type_creator=b"BOOKMOBI"):
    """A PalmDB file: the 78-byte header (type and creator at 60, record
    count at 76), 8-byte record entries with big-endian offsets, two bytes
    of gap, then the records."""
    header = b"test book".ljust(32, b"\0") + bytes(28) + type_creator + bytes(8) + struct.pack(">H", len(records))
    assert len(header) == 78
    offset = len(header) + 8 * len(records) + 2
    entries = b""
    for i, record in enumerate(records):
        entries += struct.pack(">I", offset) + bytes([0]) + struct.pack(">I", 2 * i)[1:]
        offset += len(record)
    return header + entries + b"\0\0" + b"".join(records)


def mobi_header_record(text_records):
    """Record 0 of a MOBI book: the PalmDOC header, then the start of the MOBI header."""
    palmdoc = struct.pack(">HHIHHHH", 1, 0, 5 * text_records, text_records, 4096, 0, 0)
    mobi = b"MOBI" + struct.pack(">III", 232, 2, 65001)
    return (palmdoc + mobi).ljust(16 + 232, b"\0")


def mobi_book(*records):
    return palmdb([mobi_header_record(1), *records])


def offset_past_end(book):
    """The book with the offset of its last record moved beyond the file."""
    data = bytearray(book)
    count = struct.unpack_from(">H", data, 76)[0]
    struct.pack_into(">I", data, 78 + 8 * (count - 1), len(data) + 100)
    return bytes(data)


class ScreeningTest(TempDirTest):
    def write(self, name, content):
        path = self.tmp / name
        path.write_bytes(content)
        return path

    def assert_refused(self, path, message):
        result = run_with_fake(str(path))
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr.decode(), failure_report(path, message).decode())
        self.assertFalse(os.path.exists(str(path) + ".html"))

    def assert_passes(self, path):
        result = run_with_fake(str(path), "--text-fragments-polyfill", "none")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(os.path.exists(str(path) + ".html"))


class Refusals(ScreeningTest):
    def test_pdf_is_refused(self):
        path = self.write("paper.pdf", b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n")
        self.assert_refused(path, "input file %s is a PDF, refusing to create a poor HTML conversion"
                            % quoted(path))

    def test_own_output_is_refused(self):
        book = write_recipe(self.tmp / "book.epub", {"index.html": "<html><head></head><body></body></html>",
                                                    "style.css": "", "metadata.opf": "<package/>"})
        result = run_with_fake(str(book))
        self.assertEqual(result.returncode, 0, result.stderr)
        produced = self.tmp / "book.epub.html"
        cases = [
            ("an output of this version", produced),
            ("the prefix and another version", self.write("old.html", PREFIX + b"9.9.9")),
        ]
        for name, path in cases:
            with self.subTest(name):
                self.assert_refused(path, "input file %s was produced by tavrel, refusing to convert it"
                                    % quoted(path))

    def test_mobi_with_a_print_replica_record_is_refused(self):
        cases = [
            ("record of exactly %MOP", mobi_book(b"Hello", b"%MOP")),
            ("%MOP record before others", mobi_book(b"%MOP\0\0\0\x01rest of the PDF", b"Hello")),
        ]
        for name, content in cases:
            with self.subTest(name):
                path = self.write("replica.azw4", content)
                self.assert_refused(path, "input file %s is a MOBI with a PDF inside, possibly an AZW4 Print"
                                    " Replica, refusing to create a poor HTML conversion" % quoted(path))
                path.unlink()


class Passes(ScreeningTest):
    def test_inputs_that_only_resemble_refused_ones_reach_calibre(self):
        cases = [
            ("space before %PDF", b" %PDF-1.7\n"),
            ("three bytes of %PDF", b"%PD"),
            ("lower-case %pdf", b"%pdf-1.7\n"),
            ("prefix with a line feed as its 70th byte", PREFIX[:69] + b"\n" + VERSION.encode()),
            ("prefix cut short", PREFIX[:69]),
            ("empty file", b""),
            ("MOBI record of only %MO", mobi_book(b"Hello", b"%MO")),
            ("MOBI with %MOP inside a record", mobi_book(b"Hello %MOP there")),
            ("BOOKMOBI at offset 61", b"\0" + mobi_book(b"%MOP")),
            ("PalmDB of another type", palmdb([mobi_header_record(1), b"%MOP"], type_creator=b"TEXtREAd")),
            ("MOBI truncated after the PalmDB header", mobi_book(b"%MOP")[:78]),
            ("MOBI with a record offset past the end", offset_past_end(mobi_book(b"Hello", b"%MOP"))),
        ]
        for name, content in cases:
            with self.subTest(name):
                path = self.write("input.bin", content)
                self.assert_passes(path)
                path.unlink()
                os.unlink(str(path) + ".html")


@unittest.skipUnless(shutil.which("ebook-convert") and os.path.exists(QUICK_START), "Calibre is not installed")
class RealCalibreBooks(TempDirTest):
    def test_mobi_and_azw3_made_by_calibre_convert(self):
        for extension in ("mobi", "azw3"):
            with self.subTest(extension):
                book = self.tmp / ("quick_start." + extension)
                made = subprocess.run(["ebook-convert", QUICK_START, str(book)], capture_output=True, timeout=600)
                self.assertEqual(made.returncode, 0, made.stderr[-2000:])
                with open(book, "rb") as f:
                    self.assertEqual(f.read(68)[60:], b"BOOKMOBI")
                result = run_tavrel(str(book), "--text-fragments-polyfill", "none")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                output = (self.tmp / ("quick_start." + extension + ".html")).read_bytes()
                # The language that the book's EXTH header records.
                self.assertTrue(output.startswith(output_start(lang="en")), output[:100])


if __name__ == "__main__":
    unittest.main()
