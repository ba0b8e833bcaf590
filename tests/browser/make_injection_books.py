#!/usr/bin/env python3
"""Builds the books of injection.test.js: each carries markup with a handler in a text that
tavrel writes into its header comment or into its <style> element.

Usage: make_injection_books.py DIR

Writes the books into DIR and prints one JSON list of cases on standard output:

    {"name": ..., "input": path, "via": "calibre" | "fake", "fallback": path or null,
     "look": {selector: {computed style property: value}}}

A "calibre" case is a real EPUB whose vector Calibre keeps (a file name, a font name); its
"fallback" is a book for the ebook-convert test double with the same vector in the HTMLZ,
for machines without Calibre. A "fake" case carries a vector that Calibre would not keep as
it stands (it escapes markup in metadata.opf, and its log says what it says), so only the
test double can deliver it.
"""
import json
import pathlib
import sys

from support import epub

# Sets the title when it runs; the inline handler is allowed by the page's policy.
HANDLER = "<img src=x onerror=\"document.title='INJECTED'\">"
# Inside a CSS string the double quotes of HANDLER would end the string.
CSS_HANDLER = "<img src=x onerror=document.title='INJECTED'>"

INDEX_HTML = ('<html><head><title>Safe</title><link href="style.css" rel="stylesheet" '
              'type="text/css"/></head><body><h1 class="h">Safe</h1><p class="p">Text.</p>'
              '</body></html>')
METADATA_OPF = ('<?xml version="1.0" encoding="utf-8"?>\n<package '
                'xmlns="http://www.idpf.org/2007/opf" version="2.0"><metadata '
                'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Safe</dc:title>'
                '</metadata></package>\n')
# The serif stack is replaced, so its name goes into the "/* was ... */" comment, where its
# "*/" must not end the comment early and cost the declaration on the next line (Calibre
# sorts declarations by name, so that one is named after font-family).
SERIF_CSS = (f'.p {{\n    font-family: "A */ --!>{CSS_HANDLER}", serif;\n'
             f'    letter-spacing: 2px;\n}}\n')
# An unknown stack stays in the rule, so the browser shows whether it kept its meaning.
UNKNOWN_NAME = f'"B </style>{CSS_HANDLER} </STYLE"'
UNKNOWN_CSS = f".h {{\n    font-family: {UNKNOWN_NAME};\n}}\n.p {{\n    color: rgb(1, 2, 3);\n}}\n"
PLAIN_CSS = ".p {\n    color: rgb(1, 2, 3);\n}\n"
# What Chromium computes for the two elements of every book.
PLAIN_LOOK = {"p.p": {"color": "rgb(1, 2, 3)"}}


def epub_book(path, title, css):
    page = ('<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
            '<head><title>Safe</title><link rel="stylesheet" type="text/css" href="style.css"/>'
            '</head><body><h1 class="h">Safe</h1><p class="p">Text.</p></body></html>\n')
    package = epub.Package(title=title, identifier="urn:uuid:00000000-0000-4000-8000-000000000001",
                           version="2.0", spine=["t"],
                           items=[epub.Item("t", "text.xhtml", epub.XHTML),
                                  epub.Item("s", "style.css", "text/css")])
    epub.write_epub(path, {"content.opf": package.xml(),
                           "toc.ncx": epub.ncx("Safe", [("Safe", "text.xhtml")]),
                           "text.xhtml": page, "style.css": css}, package_path="content.opf")


def fake_book(path, style_css=PLAIN_CSS, metadata_opf=METADATA_OPF, extra_members=None,
              stdout="", stderr=""):
    members = {"index.html": INDEX_HTML, "style.css": style_css, "metadata.opf": metadata_opf}
    members.update(extra_members or {})
    path.write_text(json.dumps({"members": members, "stdout": stdout, "stderr": stderr}))


def main(out_dir):
    out = pathlib.Path(out_dir)
    cases = []

    def add(name, via, input_path, fallback=None, look=None):
        cases.append({"name": name, "via": via, "input": str(input_path),
                      "fallback": str(fallback) if fallback else None,
                      "look": look or PLAIN_LOOK})

    # The file name: the header shows it, whoever converts the book.
    named = out / f"Book --!>{HANDLER}.epub"
    epub_book(named, "Safe", PLAIN_CSS)
    named_fake = out / "fallback" / named.name
    named_fake.parent.mkdir()
    fake_book(named_fake)
    add("file name", "calibre", named, named_fake)

    # Font names: Calibre keeps quoted names as they are.
    serif = out / "serif.epub"
    epub_book(serif, "Safe", SERIF_CSS)
    serif_fake = out / "serif-fake.epub"
    fake_book(serif_fake, style_css=SERIF_CSS)
    add("replaced font stack, in the header and in its comment", "calibre", serif, serif_fake,
        {"p.p": {"fontFamily": "sans-serif", "letterSpacing": "2px"}})
    unknown = out / "unknown.epub"
    epub_book(unknown, "Safe", UNKNOWN_CSS)
    unknown_fake = out / "unknown-fake.epub"
    fake_book(unknown_fake, style_css=UNKNOWN_CSS)
    add("font name with </style in the <style> element", "calibre", unknown, unknown_fake,
        {"p.p": {"color": "rgb(1, 2, 3)"}, "h1.h": {"fontFamily": UNKNOWN_NAME}})

    # The package document as the archive holds it: Calibre would escape the markup.
    opf = METADATA_OPF.replace(
        "<dc:title>Safe</dc:title>",
        f"<dc:title><![CDATA[Safe --!>{HANDLER} <!-- {HANDLER}]]></dc:title>")
    metadata = out / "metadata.epub"
    fake_book(metadata, metadata_opf=opf)
    add("metadata.opf title", "fake", metadata)

    # Calibre's streams, and a member name that the header lists as discarded.
    streams = out / "streams.epub"
    fake_book(streams, stdout=f"Converting --!>{HANDLER}\non --!>{HANDLER}\n",
              stderr=f"Warning --!>{HANDLER}\n",
              extra_members={f"images/x--!>{HANDLER}.png": "png"})
    add("conversion log, standard error and member name", "fake", streams)

    json.dump(cases, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
