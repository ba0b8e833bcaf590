"""Small EPUB 3 books built for the tests that convert with the real Calibre:
books that Calibre refuses or stops on, and books of pages that are images,
SVG documents or Japanese file names."""
import hashlib
import pathlib
import subprocess
import uuid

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


def svg_picture(href_attribute, href, title):
    """An SVG page that shows the JPEG at `href` (300 by 420) through an
    `image` element's `href_attribute`: "xlink:href" or "href"."""
    return (f'<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" '
            f'xmlns:xlink="http://www.w3.org/1999/xlink" width="100%" height="100%" '
            f'viewBox="0 0 300 420"><title>{title}</title><image width="300" height="420" '
            f'{href_attribute}="{href}"/></svg>')


def xhtml(title, body):
    return ('<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
            f'<head><title>{title}</title></head><body>{body}</body></html>')


def nav(first_href):
    return ('<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml" '
            'xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Contents</title></head><body>'
            f'<nav epub:type="toc"><ol><li><a href="{first_href}">Start</a></li></ol></nav>'
            '</body></html>')


def write_epub(path, manifest, spine, files, title="A test book", extra=None, raw_names=(),
               container=None, language="en", direction=None, identifier="urn:x-tavrel-test"):
    """Writes an EPUB 3 book: `manifest` is (id, href, media type, properties) each, `spine`
    the idrefs, `files` the members below OEBPS/ by name, `extra` members by their whole
    name; the names in `raw_names` are written as UTF-8 bytes without the UTF-8 flag.
    `container` replaces the container.xml that names the package alone; no `language`
    leaves dc:language out; `direction` is the spine's page progression; `identifier` is
    the package's unique identifier."""
    package = Package(title=title, identifier=identifier, creator="A. Tester",
                      language=language, direction=direction,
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


def image_pages_book(path, pages, pictures=None, **more):
    """A picture book: `pages` is (file name, media type, bytes) each, every
    one a page of the spine by itself; `pictures` the JPEGs they show, by
    file name, in the manifest only."""
    pictures = pictures or {}
    manifest = [NAV] + [(f"p{i}", name, kind, "") for i, (name, kind, _) in enumerate(pages, 1)]
    manifest += [(f"j{i}", name, "image/jpeg", "") for i, name in enumerate(pictures, 1)]
    files = {"nav.xhtml": nav(pages[0][0])}
    files.update({name: data for name, _, data in pages})
    files.update(pictures)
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


# A horizontal line that a right-to-left layout would show with its full
# stop at the front, and a page that the book's stylesheet writes vertically.
JAPANESE_LINE = "俳号は愚陀仏。"
VERTICAL_LINE = "吾輩は猫である。名前はまだ無い。"


def japanese_vertical_book(path):
    """A Japanese book that turns its pages right to left: a page of
    horizontal text, then a page whose body the stylesheet writes
    vertically."""
    css = (".tate { writing-mode: vertical-rl; -epub-writing-mode: vertical-rl; "
           "-webkit-writing-mode: vertical-rl; height: 20em }\n")
    page = ('<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml" '
            'xml:lang="ja"><head><title>{0}</title><link rel="stylesheet" type="text/css" '
            'href="style.css"/></head><body{1}><p>{2}</p></body></html>')
    return write_epub(path, [NAV, ("p1", "p1.xhtml", XHTML, ""),
                             ("p2", "p2.xhtml", XHTML, ""),
                             ("css", "style.css", "text/css", "")], ["p1", "p2"],
                      {"nav.xhtml": nav("p1.xhtml"), "style.css": css,
                       "p1.xhtml": page.format("一", "", JAPANESE_LINE),
                       "p2.xhtml": page.format("二", ' class="tate"', VERTICAL_LINE)},
                      title="坊っちゃん", language="ja", direction="rtl")


ARABIC_LINE = "حديقة الليل."


def arabic_book_without_language(path):
    """An Arabic book that declares no language: its title page says
    dir="ltr", its two chapters dir="rtl"."""
    page = ('<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml" '
            'dir="{0}"><head><title>{1}</title></head><body><p>{2}</p></body></html>')
    return write_epub(path, [NAV] + [(f"p{i}", f"p{i}.xhtml", XHTML, "")
                                     for i in (1, 2, 3)], ["p1", "p2", "p3"],
                      {"nav.xhtml": nav("p1.xhtml"),
                       "p1.xhtml": page.format("ltr", "Title", "Night Garden"),
                       "p2.xhtml": page.format("rtl", "1", ARABIC_LINE),
                       "p3.xhtml": page.format("rtl", "2", ARABIC_LINE)},
                      title="حديقة الليل", language=None)


FONT = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf")
IDPF_OBFUSCATION = "http://www.idpf.org/2008/embedding"
ADOBE_OBFUSCATION = "http://ns.adobe.com/pdf/enc#RC"
BOOK_UUID = "urn:uuid:5b8c1e5e-2f4a-4d0e-9a53-0c8e1f6d7a21"
FONT_LINE = "In the keeper face."


def obfuscated(font, algorithm, identifier):
    """`font` as a book stores it that obfuscates it by `algorithm`, keyed
    by the package's unique `identifier`."""
    if algorithm == IDPF_OBFUSCATION:
        key, length = hashlib.sha1("".join(identifier.split()).encode()).digest(), 1040
    else:
        key, length = uuid.UUID(identifier.rpartition(":")[2]).bytes, 1024
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(font[:length])) + font[length:]


def font_book(path, algorithm, identifier=BOOK_UUID):
    """A page in a face the book embeds, its font obfuscated by `algorithm`
    (IDPF_OBFUSCATION, ADOBE_OBFUSCATION, or any other, which is real
    encryption: the bytes are then not the font's at all)."""
    font = FONT.read_bytes()
    stored = (obfuscated(font, algorithm, identifier)
              if algorithm in (IDPF_OBFUSCATION, ADOBE_OBFUSCATION) else bytes(reversed(font)))
    css = ('@font-face { font-family: "Keeper Italic"; src: local("Keeper Italic Book"), '
           'url("fonts/keeper.ttf") format("truetype"); }\n'
           '.keeper { font-family: "Keeper Italic"; }\n')
    page = ('<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
            '<head><title>Keeper</title><link rel="stylesheet" type="text/css" href="style.css"/>'
            f'</head><body><p class="keeper">{FONT_LINE}</p><p>Plain.</p></body></html>')
    encryption = ('<?xml version="1.0"?><encryption '
                  'xmlns="urn:oasis:names:tc:opendocument:xmlns:container" '
                  'xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData>'
                  f'<enc:EncryptionMethod Algorithm="{algorithm}"/><enc:CipherData>'
                  '<enc:CipherReference URI="OEBPS/fonts/keeper.ttf"/></enc:CipherData>'
                  '</enc:EncryptedData></encryption>')
    return write_epub(path, [NAV, ("p1", "p1.xhtml", XHTML, ""),
                             ("css", "style.css", "text/css", ""),
                             ("font", "fonts/keeper.ttf", "application/x-font-truetype", "")],
                      ["p1"], {"nav.xhtml": nav("p1.xhtml"), "p1.xhtml": page, "style.css": css,
                               "fonts/keeper.ttf": stored},
                      title="Keeper", identifier=identifier,
                      extra={"META-INF/encryption.xml": encryption})
