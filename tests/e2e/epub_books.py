"""Small EPUB 3 books built for the tests that convert with the real Calibre:
books that Calibre refuses or stops on, and books of pages that are images,
SVG documents or Japanese file names."""
import subprocess

from support import images
from support.epub import XHTML, Item, Package, write_epub as write_archive


def png(width, height, rgb):
    """A PNG of one colour."""
    return images.png_of_rows(width, height, (b"\0" + bytes(rgb) * width) * height)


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


def write_epub(path, manifest, spine, files, title="A test book", extra=None, raw_names=(),
               container=None):
    """Writes an EPUB 3 book: `manifest` is (id, href, media type, properties) each, `spine`
    the idrefs, `files` the members below OEBPS/ by name, `extra` members by their whole
    name; the names in `raw_names` are written as UTF-8 bytes without the UTF-8 flag.
    `container` replaces the container.xml that names the package alone."""
    package = Package(title=title, identifier="urn:x-tavrel-test", creator="A. Tester",
                      items=[Item(*item) for item in manifest], spine=list(spine))
    members = {"OEBPS/content.opf": package.xml()}
    members.update(("OEBPS/" + name, content) for name, content in files.items())
    members.update(extra or {})
    return write_archive(path, members, raw_names={"OEBPS/" + name for name in raw_names},
                         container=container)


NAV = ("nav", "nav.xhtml", XHTML, "nav")


def text_book(path, **more):
    """Two pages of text: a book Calibre converts."""
    return write_epub(path, [NAV, ("c1", "c1.xhtml", XHTML, ""),
                             ("c2", "c2.xhtml", XHTML, "")], ["c1", "c2"],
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
    return write_epub(path, [NAV, ("c1", "c1.xhtml", XHTML, "")], ["nothing"],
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
    manifest = [NAV] + [(i, href, XHTML, "") for i, href, _ in pages]
    files = {"nav.xhtml": nav(pages[0][1])}
    files.update({href: xhtml(text, f"<p>第{text}章の本文</p>") for _, href, text in pages})
    return write_epub(path, manifest, [i for i, _, _ in pages], files, title="日本の本",
                      raw_names={href for _, href, _ in pages})
