"""EPUB books for the tests, written with zipfile: the container that names the package, the
package document (EPUB 2 or 3), the NCX, and the archive with the mimetype first and stored.

    package = Package(title="A test book", identifier="urn:x-test",
                      items=[Item("c1", "c1.xhtml", XHTML)], spine=["c1"])
    write_epub(path, {"OEBPS/content.opf": package.xml(), "OEBPS/c1.xhtml": page})
"""
import urllib.parse
import zipfile
from dataclasses import dataclass, field

XHTML = "application/xhtml+xml"
PACKAGE_PATH = "OEBPS/content.opf"


def container_xml(package_path=PACKAGE_PATH, renditions_before=()):
    """META-INF/container.xml whose rootfile is `package_path`, after the rootfiles of
    `renditions_before`, (path, media type) each."""
    rootfiles = "".join(f'<rootfile full-path="{path}" media-type="{media_type}"/>'
                        for path, media_type in renditions_before)
    return ('<?xml version="1.0"?>\n<container version="1.0" '
            'xmlns="urn:oasis:names:tc:opendocument:xmlns:container">\n'
            f'  <rootfiles>{rootfiles}<rootfile full-path="{package_path}" '
            'media-type="application/oebps-package+xml"/></rootfiles>\n'
            "</container>\n")


def href(path):
    """A member path written as a URL, as it must be inside the package and the XHTML."""
    return urllib.parse.quote(path)


@dataclass
class Item:
    """One item of the manifest; `path` is relative to the package document."""
    id: str
    path: str
    media_type: str
    properties: str = None


@dataclass
class Package:
    """A package document. An EPUB 2 one (version "2.0") lists the NCX as "ncx" and names it
    in the spine; an EPUB 3 one carries dcterms:modified."""
    title: str
    identifier: str
    items: list = field(default_factory=list)
    spine: list = field(default_factory=list)  # ids
    version: str = "3.0"
    creator: str = None
    language: str = "en"  # none: no dc:language
    cover_meta: str = None  # the item id named by <meta name="cover">
    direction: str = None  # the spine's page-progression-direction
    guide: list = field(default_factory=list)  # (type, title, path)

    def xml(self):
        meta = [f'    <dc:identifier id="bookid">{self.identifier}</dc:identifier>',
                f"    <dc:title>{self.title}</dc:title>"]
        if self.creator:
            meta.append(f"    <dc:creator>{self.creator}</dc:creator>")
        if self.language:
            meta.append(f"    <dc:language>{self.language}</dc:language>")
        epub3 = self.version.startswith("3")
        if epub3:
            meta.append('    <meta property="dcterms:modified">2024-01-01T00:00:00Z</meta>')
        if self.cover_meta:
            meta.append(f'    <meta name="cover" content="{self.cover_meta}"/>')
        manifest = []
        for item in self.items:
            props = f' properties="{item.properties}"' if item.properties else ""
            manifest.append(f'    <item id="{item.id}" href="{href(item.path)}" '
                            f'media-type="{item.media_type}"{props}/>')
        if not epub3:
            manifest.append('    <item id="ncx" href="toc.ncx" '
                            'media-type="application/x-dtbncx+xml"/>')
        toc = "" if epub3 else ' toc="ncx"'
        if self.direction:
            toc += f' page-progression-direction="{self.direction}"'
        spine = "\n".join(f'    <itemref idref="{i}"/>' for i in self.spine)
        guide = ""
        if self.guide:
            refs = "\n".join(f'    <reference type="{t}" title="{n}" href="{href(p)}"/>'
                             for t, n, p in self.guide)
            guide = f"  <guide>\n{refs}\n  </guide>\n"
        return (f'<?xml version="1.0" encoding="utf-8"?>\n'
                f'<package xmlns="http://www.idpf.org/2007/opf" version="{self.version}" '
                f'unique-identifier="bookid">\n'
                f'  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" '
                f'xmlns:opf="http://www.idpf.org/2007/opf">\n' + "\n".join(meta) +
                "\n  </metadata>\n  <manifest>\n" + "\n".join(manifest) +
                f"\n  </manifest>\n  <spine{toc}>\n{spine}\n  </spine>\n{guide}</package>\n")


def ncx(title, points, uid="tavrel-test"):
    """The NCX of an EPUB 2 book: `points` is (label, path) each, in order."""
    nav = "\n".join(f'    <navPoint id="np{n}" playOrder="{n}">\n'
                    f"      <navLabel><text>{label}</text></navLabel>\n"
                    f'      <content src="{href(path)}"/>\n    </navPoint>'
                    for n, (label, path) in enumerate(points, 1))
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">\n'
            f'  <head><meta name="dtb:uid" content="{uid}"/></head>\n'
            f"  <docTitle><text>{title}</text></docTitle>\n  <navMap>\n{nav}\n"
            "  </navMap>\n</ncx>\n")


class _RawName(zipfile.ZipInfo):
    """A member whose name is written as the bytes given, without the UTF-8
    flag, as many tools that make EPUBs write non-ASCII names."""

    def __init__(self, raw_name):
        super().__init__(raw_name.decode("cp437"))
        self.raw_name = raw_name

    def _encodeFilenameFlags(self):
        return self.raw_name, self.flag_bits & ~0x800


def write_epub(path, members, package_path=PACKAGE_PATH, stored=(), raw_names=(),
               container=None):
    """Writes an EPUB: the mimetype first and stored, as readers look for it, the container
    naming `package_path` (or the text `container`), then `members` (name: text or bytes, the
    package document among them) in their order, deflated but for the names in `stored`. The
    names in `raw_names` are written as UTF-8 bytes without the UTF-8 flag. Returns `path`."""
    with zipfile.ZipFile(path, "w") as book:
        book.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        book.writestr("META-INF/container.xml", container or container_xml(package_path),
                      compress_type=zipfile.ZIP_DEFLATED)
        for name, content in members.items():
            method = zipfile.ZIP_STORED if name in stored else zipfile.ZIP_DEFLATED
            member = _RawName(name.encode("utf-8")) if name in raw_names else name
            book.writestr(member, content, compress_type=method)
    return path
