"""What the hostile-input tests share: hand-built ZIP archives (with sizes and
counts that zipfile will not write), a run of the binary over the
ebook-convert test double under /usr/bin/time -v, and the checks every run
must pass: it ends by itself with status 0 or 1, never by a signal, a failure
says why in a report, and its peak memory stays within a bound the test
gives from the input's real size.

Set TAVREL_HOSTILE_REPORT to a file path to have each run's figures appended
to it as one JSON line (docs/performance.md's table is made from them)."""

import json
import os
import pathlib
import re
import resource
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = pathlib.Path(__file__).resolve().parent
E2E = HERE.parent / "e2e"
FAKE = E2E / "fake_ebook_convert.py"
sys.path.insert(0, str(E2E))
import htmlz  # noqa: E402,F401  (re-exported for the tests)
from support import failure_report  # noqa: E402

TAVREL = os.environ.get("TAVREL_BIN", str(HERE.parents[1] / "build" / "src" / "tavrel"))
SANITIZED = bool(os.environ.get("TAVREL_SANITIZED"))
CHILD_PATH = os.path.dirname(os.path.realpath(sys.executable)) + ":/usr/bin:/bin"
TIME = "/usr/bin/time"
MB = 1 << 20

INDEX_HTML = (b'<html><head><title>Hostile</title><link href="style.css" rel="stylesheet" '
              b'type="text/css"/></head><body><p>Text.</p>%s</body></html>')
STYLE_CSS = b"p { margin: 0 }\n"
METADATA_OPF = htmlz.METADATA_OPF


class Entry:
    """One member as written: the bytes stored, and what the headers claim."""

    def __init__(self, name, data, method=0, size=None, crc=None, raw_size=None):
        self.name = name.encode("utf-8") if isinstance(name, str) else name
        self.stored = data  # the bytes in the archive, compressed when method is 8
        self.method = method
        self.size = len(data) if size is None else size  # claimed uncompressed size
        self.crc = (zlib.crc32(data) if crc is None else crc) & 0xFFFFFFFF
        self.raw_size = raw_size


def deflated(name, chunks, total_size):
    """A DEFLATE member from an iterable of uncompressed chunks."""
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    crc = 0
    parts = []
    for chunk in chunks:
        crc = zlib.crc32(chunk, crc)
        parts.append(z.compress(chunk))
    parts.append(z.flush())
    return Entry(name, b"".join(parts), method=8, size=total_size, crc=crc)


def deflated_zeros(name, total_size, claimed_size):
    """A DEFLATE member of `total_size` zero bytes (a multiple of 64 MiB) that
    claims `claimed_size`. Blocks cut by a full flush repeat byte for byte, so
    gigabytes cost one compression."""
    chunk = bytes(64 * MB)
    assert total_size % len(chunk) == 0
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = z.compress(chunk) + z.flush(zlib.Z_FULL_FLUSH)
    crc = 0
    for _ in range(total_size // len(chunk)):
        crc = zlib.crc32(chunk, crc)
    end = zlib.compressobj(9, zlib.DEFLATED, -15).flush(zlib.Z_FINISH)
    return Entry(name, block * (total_size // len(chunk)) + end, method=8, size=claimed_size,
                 crc=crc)


def plain(name, data, method=8):
    if method == 8:
        return deflated(name, [data], len(data))
    return Entry(name, data)


def write_zip(path, entries):
    """Writes a ZIP whose central directory says what each Entry claims; sizes
    of 4 GiB and more get ZIP64 extra fields, as do member counts over 65535."""
    with open(path, "wb") as f:
        directory = []
        for e in entries:
            offset = f.tell()
            local = struct.pack("<4sHHHHHIIIHH", b"PK\3\4", 20, 0, e.method, 0, 0x21, e.crc,
                                min(len(e.stored), 0xFFFFFFFF), min(e.size, 0xFFFFFFFF),
                                len(e.name), 0)
            f.write(local + e.name)
            f.write(e.stored)
            extra = b""
            size32, comp32, offset32 = e.size, len(e.stored), offset
            fields = []
            if e.size >= 0xFFFFFFFF:
                fields.append(e.size)
                size32 = 0xFFFFFFFF
            if len(e.stored) >= 0xFFFFFFFF:
                fields.append(len(e.stored))
                comp32 = 0xFFFFFFFF
            if offset >= 0xFFFFFFFF:
                fields.append(offset)
                offset32 = 0xFFFFFFFF
            if fields:
                extra = struct.pack("<HH", 1, 8 * len(fields)) + b"".join(
                    struct.pack("<Q", v) for v in fields)
            directory.append(struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\1\2", 45, 45 if fields else 20,
                                         0, e.method, 0, 0x21, e.crc, comp32, size32,
                                         len(e.name), len(extra), 0, 0, 0, 0, offset32)
                             + e.name + extra)
        start = f.tell()
        for d in directory:
            f.write(d)
        length = f.tell() - start
        count = len(entries)
        if count > 0xFFFF:
            zip64_end = f.tell()
            f.write(struct.pack("<4sQHHIIQQQQ", b"PK\6\6", 44, 45, 45, 0, 0, count, count,
                                length, start))
            f.write(struct.pack("<4sIQI", b"PK\6\7", 0, zip64_end, 1))
        f.write(struct.pack("<4sHHHHIIH", b"PK\5\6", 0, 0, min(count, 0xFFFF), min(count, 0xFFFF),
                            length, start, 0))


def book_members(body=b"", index_html=None, style_css=STYLE_CSS, metadata_opf=METADATA_OPF):
    return [plain("index.html", index_html if index_html is not None else INDEX_HTML % body),
            plain("style.css", style_css), plain("metadata.opf", metadata_opf)]


def peak_rss_and_seconds(time_output):
    rss = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", time_output)
    wall = re.search(rb"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)",
                     time_output)
    hours = int(wall.group(1) or 0)
    seconds = hours * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    return int(rss.group(1)) * 1024, seconds


class HostileTest(unittest.TestCase):
    def setUp(self):
        # Large scratch files go to the disk, not to a tmpfs held in memory.
        self._dir = tempfile.TemporaryDirectory(prefix="tavrel-hostile-", dir="/var/tmp")
        self.addCleanup(self._dir.cleanup)
        self.dir = pathlib.Path(self._dir.name)
        (self.dir / "tmp").mkdir()

    def convert(self, case, htmlz_path, rss_bound, outcome_pattern=None, seconds_bound=600,
                options=(), address_space=None, converter=None, book_entries=None):
        """Runs tavrel on a book whose conversion yields `htmlz_path`; checks
        the universal properties, the memory bound (bytes) and the time bound;
        returns the CompletedProcess, with .output the output path and .book
        the input path. With `address_space` (bytes) the run has no more
        virtual memory than that, so that an allocation fails early.
        `converter` adds to what the test double is told (such as what it
        prints). With `book_entries` (Entry objects) the book is a ZIP archive
        that holds them beside the test double's recipe, as an EPUB holds
        the fonts that Calibre leaves out of the HTMLZ."""
        book = self.dir / "book.epub"
        recipe = json.dumps({"htmlz": str(htmlz_path), **(converter or {})})
        if book_entries is None:
            book.write_text(recipe)
        else:
            write_zip(book, [plain("tavrel-recipe.json", recipe.encode())] + list(book_entries))
        output = self.dir / "book.html"
        report = self.dir / "time.txt"
        env = {"PATH": CHILD_PATH, "TMPDIR": str(self.dir / "tmp")}

        def limit():
            if address_space is not None:
                resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

        started = time.monotonic()
        result = subprocess.run([TIME, "-v", "-o", str(report), TAVREL, "--ebook-convert",
                                 str(FAKE), "-o", str(output), *options, str(book)], env=env,
                                capture_output=True, timeout=800, preexec_fn=limit)
        elapsed = time.monotonic() - started
        rss, wall = peak_rss_and_seconds(report.read_bytes())
        result.output = output
        result.book = book
        outcome = "output %d bytes" % output.stat().st_size if result.returncode == 0 else (
            result.stderr.decode("utf-8", "replace").strip().splitlines()[-1].strip()
            if result.stderr else "exit %d" % result.returncode)
        self.record(case, htmlz_path, rss, wall, outcome)

        self.assertIn(result.returncode, (0, 1), result.stderr[-2000:])
        if result.returncode == 1:
            report = re.sub(rb"^note: kept the temporary HTMLZ file at [^\n]*\n", b"",
                            result.stderr)
            self.assertTrue(report.startswith(b"Error: failed to convert input file "),
                            result.stderr[-2000:])
            self.assertFalse(output.exists(), "a failed conversion left an output")
        if outcome_pattern is not None:
            self.assertRegex(outcome, outcome_pattern)
        if not SANITIZED:
            self.assertLessEqual(rss, rss_bound, "peak RSS %.1f MB over the bound %.1f MB"
                                 % (rss / MB, rss_bound / MB))
        self.assertLess(elapsed, seconds_bound)
        return result

    def assert_failed_with(self, result, *causes):
        """The run failed with exactly this report over the book of convert()."""
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, failure_report(self.dir / "book.epub", *causes).decode()))

    def record(self, case, htmlz_path, rss, wall, outcome):
        path = os.environ.get("TAVREL_HOSTILE_REPORT")
        if not path:
            return
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"case": case, "htmlz_bytes": os.path.getsize(htmlz_path),
                                "peak_rss_bytes": rss, "seconds": wall,
                                "outcome": outcome}) + "\n")
