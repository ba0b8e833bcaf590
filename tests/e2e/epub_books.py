"""Small EPUB 3 books built for the tests that convert with the real Calibre:
books that Calibre refuses or stops on, and books of pages that are images,
SVG documents or Japanese file names."""
import struct
import subprocess
import zipfile
import zlib

CONTAINER = ('<?xml version="1.0"?><container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')


def png(width, height, rgb):
    """A PNG of one colour."""
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def jpeg(width, height, rgb):
    """A JPEG of one colour, made by Pillow: Debian's Calibre depends on it,
    so the system's Python has it wherever these books are converted."""
    script = ("import io, sys; from PIL import Image; out = io.BytesIO(); "
              "Image.new('RGB', (%d, %d), %r).save(out, 'JPEG', quality=90); "
              "sys.stdout.buffer.write(out.getvalue())" % (width, height, tuple(rgb)))
    return subprocess.run(["/usr/bin/python3", "-c", script], check=True,
                          capture_output=True).stdout


def svg(colour, label):
    return (f'<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="600" '
            f'height="800" viewBox="0 0 600 800"><rect width="600" height="800" fill="{colour}"/>'
            f'<text x="60" y="120" font-size="48">{label}</text></svg>')


def xhtml(title, body):
    return ('<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
            f'<head><title>{title}</title></head><body>{body}</body></html>')


def nav(first_href):
    return ('<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml" '
            'xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Contents</title></head><body>'
            f'<nav epub:type="toc"><ol><li><a href="{first_href}">Start</a></li></ol></nav>'
            '</body></html>')


class _RawName(zipfile.ZipInfo):
    """A member whose name is written as the bytes given, without the UTF-8
    flag, as many tools that make EPUBs write non-ASCII names."""

    def __init__(self, raw_name):
        super().__init__(raw_name.decode("cp437"))
        self.raw_name = raw_name

    def _encodeFilenameFlags(self):
        return self.raw_name, self.flag_bits & ~0x800


def write_epub(path, manifest, spine, files, title="A test book", extra=None, raw_names=(),
               container=CONTAINER):
    """Writes an EPUB: `manifest` is (id, href, media type, properties) each,
    `spine` the idrefs, `files` the members below OEBPS/ by name; the names
    in `raw_names` are written as UTF-8 bytes without the UTF-8 flag."""
    items = "".join(f'<item id="{i}" href="{h}" media-type="{m}"'
                    + (f' properties="{p}"' if p else "") + "/>" for i, h, m, p in manifest)
    refs = "".join(f'<itemref idref="{i}"/>' for i in spine)
    opf = ('<?xml version="1.0" encoding="utf-8"?><package xmlns="http://www.idpf.org/2007/opf" '
           'version="3.0" unique-identifier="id"><metadata '
           'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">urn:x-tavrel-test'
           f'</dc:identifier><dc:title>{title}</dc:title><dc:creator>A. Tester</dc:creator>'
           '<dc:language>en</dc:language><meta property="dcterms:modified">2024-01-01T00:00:00Z'
           f'</meta></metadata><manifest>{items}</manifest><spine>{refs}</spine></package>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as book:
        book.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        book.writestr("META-INF/container.xml", container)
        book.writestr("OEBPS/content.opf", opf)
        for name, content in files.items():
            member = "OEBPS/" + name
            if name in raw_names:
                book.writestr(_RawName(member.encode("utf-8")), content)
            else:
                book.writestr(member, content)
        for name, content in (extra or {}).items():
            book.writestr(name, content)
    return path


NAV = ("nav", "nav.xhtml", "application/xhtml+xml", "nav")


def text_book(path, **more):
    """Two pages of text: a book Calibre converts."""
    return write_epub(path, [NAV, ("c1", "c1.xhtml", "application/xhtml+xml", ""),
                             ("c2", "c2.xhtml", "application/xhtml+xml", "")], ["c1", "c2"],
                      {"nav.xhtml": nav("c1.xhtml"), "c1.xhtml": xhtml("One", "<p>One</p>"),
                       "c2.xhtml": xhtml("Two", "<p>Two</p>")}, **more)


def drm_book(path):
    """A book whose first page is listed as encrypted, as a DRM-locked book's are."""
    encryption = ('<?xml version="1.0"?><encryption '
                  'xmlns="urn:oasis:names:tc:opendocument:xmlns:container" '
                  'xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData>'
                  '<enc:EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/>'
                  '<enc:CipherData><enc:CipherReference URI="OEBPS/c1.xhtml"/></enc:CipherData>'
                  '</enc:EncryptedData></encryption>')
    return text_book(path, extra={"META-INF/encryption.xml": encryption})


def empty_spine_book(path):
    """A book whose spine names no item of its manifest."""
    return write_epub(path, [NAV, ("c1", "c1.xhtml", "application/xhtml+xml", "")], ["nothing"],
                      {"nav.xhtml": nav("c1.xhtml"), "c1.xhtml": xhtml("One", "<p>One</p>")})


def image_pages_book(path, pages, **more):
    """A picture book: `pages` is (file name, media type, bytes) each, every
    one a page of the spine by itself."""
    manifest = [NAV] + [(f"p{i}", name, kind, "") for i, (name, kind, _) in enumerate(pages, 1)]
    files = {"nav.xhtml": nav(pages[0][0])}
    files.update({name: data for name, _, data in pages})
    return write_epub(path, manifest, [f"p{i}" for i in range(1, len(pages) + 1)], files,
                      title="Pictures", **more)


def japanese_book(path):
    """Japanese file names and ids, the names written without the UTF-8 flag."""
    pages = [("章一", "第一章.xhtml", "一"), ("章二", "第二章.xhtml", "二")]
    manifest = [NAV] + [(i, href, "application/xhtml+xml", "") for i, href, _ in pages]
    files = {"nav.xhtml": nav(pages[0][1])}
    files.update({href: xhtml(text, f"<p>第{text}章の本文</p>") for _, href, text in pages})
    return write_epub(path, manifest, [i for i, _, _ in pages], files, title="日本の本",
                      raw_names={href for _, href, _ in pages})
