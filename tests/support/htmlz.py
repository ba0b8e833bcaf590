"""Small HTMLZ fixtures for the end-to-end tests, built with zipfile.

    from htmlz import Member, write_htmlz, minimal_members
    write_htmlz(path, minimal_members() + [Member("images/a.png", PNG)])
"""

import struct
import zipfile
import zlib
from dataclasses import dataclass
from typing import Iterable, Union

INDEX_HTML = (
    b"<html><head><title>Test book</title>"
    b'<link href="style.css" rel="stylesheet" type="text/css"/></head>'
    b"<body><p>Hello.</p></body></html>"
)
STYLE_CSS = b".calibre { display: block; font-size: 1em }\n"
METADATA_OPF = (
    b"<?xml version='1.0' encoding='utf-8'?>\n"
    b'<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
    b'<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
    b"<dc:title>Test book</dc:title></metadata></package>\n"
)


@dataclass
class Member:
    name: str
    content: Union[bytes, str] = b""
    compression: int = zipfile.ZIP_DEFLATED
    # A directory entry: name ends in "/" and has no content.
    directory: bool = False

    def data(self) -> bytes:
        if isinstance(self.content, str):
            return self.content.encode("utf-8")
        return self.content


def minimal_members(
    index_html: bytes = INDEX_HTML,
    style_css: bytes = STYLE_CSS,
    metadata_opf: bytes = METADATA_OPF,
) -> list:
    """The three members every HTMLZ holds."""
    return [
        Member("index.html", index_html),
        Member("style.css", style_css),
        Member("metadata.opf", metadata_opf),
    ]


def htmlz_bytes(members: Iterable[Member]) -> bytes:
    import io

    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for m in members:
            if m.directory:
                info = zipfile.ZipInfo(m.name if m.name.endswith("/") else m.name + "/")
                info.external_attr = 0o40755 << 16 | 0x10
                archive.writestr(info, b"")
            else:
                info = zipfile.ZipInfo(m.name)
                info.compress_type = m.compression
                archive.writestr(info, m.data())
    return buffer.getvalue()


def write_htmlz(path, members: Iterable[Member]) -> None:
    with open(path, "wb") as f:
        f.write(htmlz_bytes(members))


def corrupt_crc(archive: bytes, name: str) -> bytes:
    """The archive with the CRC-32 of `name` changed in both headers."""
    data = bytearray(archive)
    encoded = name.encode("utf-8")
    for signature, crc_at, name_length_at, header in ((b"PK\3\4", 14, 26, 30), (b"PK\1\2", 16, 28, 46)):
        start = 0
        while True:
            at = data.find(signature, start)
            if at < 0:
                break
            length = struct.unpack_from("<H", data, at + name_length_at)[0]
            if bytes(data[at + header : at + header + length]) == encoded:
                crc = struct.unpack_from("<I", data, at + crc_at)[0]
                struct.pack_into("<I", data, at + crc_at, crc ^ 0xFFFFFFFF)
            start = at + 4
    return bytes(data)


def member_crc(content: bytes) -> int:
    return zlib.crc32(content) & 0xFFFFFFFF
