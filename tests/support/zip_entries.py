"""ZIP archives written entry by entry, each header saying what the Entry claims: sizes and
counts that zipfile will not write (4 GiB and more, over 65535 members), wrong CRC-32s, and
DEFLATE members made from a stream of chunks. And the three members of an HTMLZ in that form.

    entries = book_members(b'<img src="images/a.png">')
    write_zip(path, entries + [deflated_zeros("images/a.png", 1 << 30, 5)])
"""
import struct
import zlib

from support import htmlz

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
