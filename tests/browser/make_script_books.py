#!/usr/bin/env python3
"""Builds the book of book_scripts.test.js: one page that holds every kind of script a book can
bring into tavrel's output, each of which, should it run, adds its name to the document's title
and asks https://example.org/ for it.

Usage: make_script_books.py DIR

Writes DIR/scripts.epub, for the real Calibre (which keeps these as they are), and
DIR/scripts-fake.epub, a book for the ebook-convert test double whose HTMLZ holds the same page,
for machines without Calibre. Prints {"epub": ..., "fake": ..., "kinds": [...], "phrase": ...}.
"""
import json
import pathlib
import sys
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from epub_books import png  # noqa: E402


def ran(kind, quote="'"):
    """The code of one kind: marks the title and asks the network."""
    q = quote
    return f"document.title+={q}|{kind}{q};fetch({q}https://example.org/{kind}{q})"


PHRASE = "a phrase that a text fragment finds"
# What runs without a click, and what a click would run.
ON_OPEN = ["script", "body-onload", "img-onload", "svg-script", "svg-onload", "srcdoc",
           "embedded", "refresh"]
ON_CLICK = ["link", "encoded-link", "form", "svg-link"]

HEAD = ("<title>Scripts</title>"
        f'<meta http-equiv="refresh" content="0;url=https://example.org/refresh"/>'
        '<link rel="stylesheet" type="text/css" href="style.css"/>')
BODY = (
    f'<body onload="{ran("body-onload")}">'
    f"<h1>Scripts</h1><p>{PHRASE}.</p>"
    f"<script>{ran('script')}</script>"
    f'<p><img src="pixel.png" alt="" onload="{ran("img-onload")}"/></p>'
    f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
    f'width="40" height="20" onload="{ran("svg-onload")}"><script>{ran("svg-script")}</script>'
    f'<a id="svg-link" xlink:href="javascript:{ran("svg-link")}"><rect width="40" height="20"/>'
    "</a></svg>"
    f'<p><a id="link" href="javascript:{ran("link")}">a link</a> '
    f'<a id="encoded-link" href="jav&#x09;ascript&#58;{ran("encoded-link")}">another</a></p>'
    f'<form action="javascript:{ran("form")}"><button id="submit">go</button></form>'
    f'<iframe srcdoc="&lt;script&gt;parent.{ran("srcdoc")}&lt;/script&gt;"></iframe>'
    f'<iframe src="data:text/html,&lt;script&gt;{ran("embedded")}&lt;/script&gt;"></iframe>'
    "</body>")
CSS = "h1 {\n    color: rgb(1, 2, 3);\n}\n"


def epub(path):
    xhtml = ('<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
             f"<head>{HEAD}</head>{BODY}</html>\n")
    opf = ('<?xml version="1.0" encoding="utf-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" '
           'version="2.0" unique-identifier="id"><metadata '
           'xmlns:dc="http://purl.org/dc/elements/1.1/">'
           '<dc:identifier id="id">urn:uuid:00000000-0000-4000-8000-000000000002</dc:identifier>'
           "<dc:title>Scripts</dc:title><dc:language>en</dc:language></metadata>"
           '<manifest><item id="t" href="text.xhtml" media-type="application/xhtml+xml"/>'
           '<item id="s" href="style.css" media-type="text/css"/>'
           '<item id="p" href="pixel.png" media-type="image/png"/>'
           '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/></manifest>'
           '<spine toc="ncx"><itemref idref="t"/></spine></package>\n')
    ncx = ('<?xml version="1.0" encoding="utf-8"?>\n<ncx '
           'xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><head/><docTitle>'
           "<text>Scripts</text></docTitle><navMap><navPoint id=\"n\" playOrder=\"1\"><navLabel>"
           '<text>Scripts</text></navLabel><content src="text.xhtml"/></navPoint></navMap></ncx>\n')
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/container.xml",
                   '<?xml version="1.0"?>\n<container version="1.0" '
                   'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                   '<rootfile full-path="content.opf" media-type="application/oebps-package+xml"/>'
                   "</rootfiles></container>\n", compress_type=zipfile.ZIP_DEFLATED)
        for name, data in (("content.opf", opf), ("toc.ncx", ncx), ("text.xhtml", xhtml),
                           ("style.css", CSS), ("pixel.png", png(4, 4, (0, 128, 0)))):
            z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)


def fake_book(path):
    import base64
    index = f"<html><head>{HEAD}</head>{BODY}</html>"
    members = {"index.html": index, "style.css": CSS, "metadata.opf": "<package/>",
               "pixel.png": {"base64": base64.b64encode(png(4, 4, (0, 128, 0))).decode()}}
    path.write_text(json.dumps({"members": members, "stdout": "", "stderr": ""}))


def main(out_dir):
    out = pathlib.Path(out_dir)
    epub(out / "scripts.epub")
    fake_book(out / "scripts-fake.epub")
    json.dump({"epub": str(out / "scripts.epub"), "fake": str(out / "scripts-fake.epub"),
               "on_open": ON_OPEN, "on_click": ON_CLICK, "phrase": PHRASE}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
