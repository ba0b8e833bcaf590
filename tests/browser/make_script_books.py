#!/usr/bin/env python3
"""Builds the book of book_scripts.test.js: one page that holds every kind of script a book can
bring into tavrel's output, each of which, should it run, adds its name to the document's title
and asks https://example.org/ for it.

Usage: make_script_books.py DIR

Writes DIR/scripts.epub, for the real Calibre (which keeps these as they are), and
DIR/scripts-fake.epub, a book for the ebook-convert test double whose HTMLZ holds the same page,
for machines without Calibre. Prints {"epub": ..., "fake": ..., "kinds": [...], "phrase": ...}.
"""
import base64
import json
import pathlib
import sys

from support import epub, images


def pixel():
    """A green PNG of 4 x 4."""
    return images.png(4, 4, lambda x, y: (0, 128, 0))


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


def epub_book(path):
    page = ('<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
            f"<head>{HEAD}</head>{BODY}</html>\n")
    package = epub.Package(title="Scripts", version="2.0", spine=["t"],
                           identifier="urn:uuid:00000000-0000-4000-8000-000000000002",
                           items=[epub.Item("t", "text.xhtml", epub.XHTML),
                                  epub.Item("s", "style.css", "text/css"),
                                  epub.Item("p", "pixel.png", "image/png")])
    epub.write_epub(path, {"content.opf": package.xml(),
                           "toc.ncx": epub.ncx("Scripts", [("Scripts", "text.xhtml")]),
                           "text.xhtml": page, "style.css": CSS, "pixel.png": pixel()},
                    package_path="content.opf")


def fake_book(path):
    index = f"<html><head>{HEAD}</head>{BODY}</html>"
    members = {"index.html": index, "style.css": CSS, "metadata.opf": "<package/>",
               "pixel.png": {"base64": base64.b64encode(pixel()).decode()}}
    path.write_text(json.dumps({"members": members, "stdout": "", "stderr": ""}))


def main(out_dir):
    out = pathlib.Path(out_dir)
    epub_book(out / "scripts.epub")
    fake_book(out / "scripts-fake.epub")
    json.dump({"epub": str(out / "scripts.epub"), "fake": str(out / "scripts-fake.epub"),
               "on_open": ON_OPEN, "on_click": ON_CLICK, "phrase": PHRASE}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
