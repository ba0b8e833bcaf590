#!/usr/bin/env python3
"""Writes the seed corpora of the HTML, tokenizer, stylesheet, stylesheet
resources, HTMLZ, cover and command-line fuzz targets: small inputs in the shapes the unit tests
use. The HTMLZ writer is the tests' own:

    PYTHONPATH=tests fuzz/make_seed_corpora.py"""
import io
import pathlib
import struct
import zipfile

from support import htmlz

HERE = pathlib.Path(__file__).resolve().parent

HTML = {
    "book": b'<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
            b'<head><title>T &amp; t</title><link href="style.css" rel="stylesheet" type="text/css"/>'
            b'</head><body class="calibre"><p>One <img src="images/a.png" alt="a"/> two.</p>'
            b"<div><img src='images/missing.gif'/><img src=images/b.jpg></div></body></html>",
    "svg-cover": b'<html><body><svg xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 1 1">'
                 b'<image href="cover.jpeg" width="1"/><![CDATA[ <p> ]]><foreignObject><p>x</p>'
                 b"</foreignObject></svg><math><mi>x</mi><annotation-xml encoding=\"text/html\">"
                 b"<b>y</b></annotation-xml></math></body></html>",
    "raw-text": b"<html><head><script>if (a < b) document.write('</scr' + 'ipt>');</script>"
                b"<style>p > a { x: '</p>' }</style><title><b>not a tag</title></head>"
                b"<body><textarea><img src=x></textarea><xmp><img></xmp><noscript>n</noscript>"
                b"<plaintext><img src=a.png></body>",
    "comments": b"<!DOCTYPE html><!-- a -- b --><!--><!---><!-- -!><? pi ?><![CDATA[x]]></>"
                b"<a href=\"x\" href='y' c=d e f/><br/></br><p =x a=\"&quot;\">",
    "select-template": b"<body><select><option><script>1</script></select><template><img src=a.png>"
                       b"</template><table><tr><td>c</table><frameset></frameset>",
    "cut-tag": b"<body><p>text <img src=\"images/a.png",
    "link-case": b'<HTML><HEAD><LINK HREF="style.css" REL="stylesheet" TYPE="text/css"></HEAD>'
                 b"<BODY><IMG SRC=images/c.svg><Image href=images/a.png /></BODY></HTML>",
    "scripts": b'<html><head><script>a()</script><meta http-equiv="Refresh" content="0;url=x">'
               b'</head><body onload="b()"><a href="jav&#x09;ascript&colon;c()">x</a>'
               b'<a href=" JAVASCRIPT:d()" href=ok.html>y</a><img src=images/a.png onerror=e()>'
               b'<iframe srcdoc="&lt;script&gt;f()&lt;/script&gt;"></iframe>'
               b'<iframe src="data:text/html,g"></iframe><object data="data:image/svg+xml,h">'
               b'</object><form action="javascript:i()"><button formaction=javascript:j()>k'
               b'</button></form><svg onload=l()><script>m()</script><a xlink:href="javascript:n()">'
               b'<set attributeName="href" to="javascript:o()"/><animate values="#p;javascript:q()"/>'
               b"</a></svg></body></html>",
}

CSS = {
    "calibre": ".calibre {\n  display: block;\n  font-family: \"Times New Roman\", serif;\n"
               "  font-size: 1.2em;\n  line-height: 1.2;\n  text-align: justify\n}\n"
               ".calibre1 { font-family: Courier, monospace; vertical-align: super; }\n"
               "p.x{margin-top:0;margin-bottom:0.5em;text-indent:1em}\n",
    "font-face": "@font-face { font-family: \"Book\"; src: url(fonts/b.ttf) }\n"
                 "@media screen { .a { font-family: Book, Georgia } }\n"
                 "h1, h2 { font-family: 'Helvetica Neue', Arial, sans-serif; font-size: 8pt }\n",
    "comments": "/* a { font-family: x } */ a{b:c}/**/ x{}\n}{ ;; : font-family : ;\n"
                "sup { vertical-align: super; font-size: smaller; line-height: 0 }\n",
    "unicode": ".é { font-family: \"宋体\", SimSun, cursive, fantasy; content: \"\\201C\" }\n",
}

URLS = {
    "forms": "@font-face { src: url(f.ttf) format(\"truetype\"), url( 'OEBPS/b%2Ewoff2?v=1#x' ) }\n"
             "ul { list-style-image: URL(\"./a.png\") } .x { background: url(../a.png) }\n",
    "escapes": ".a { b: url(a\\2e png) url(\"a\\\npng\") url(a\\)b) /* url(a.png) */ "
               "content: \"url(f.ttf)\" url(data:x,y) url(#m) url(x.webp) }\n",
}

OPF = {
    "guide": b"<?xml version='1.0' encoding='utf-8'?>\n"
             b'<package xmlns="http://www.idpf.org/2007/opf" version="2.0"><metadata/>'
             b'<guide><reference type="cover" href="cover.jpeg" title="Cover"/></guide></package>',
    "missing-cover": b'<package xmlns="http://www.idpf.org/2007/opf"><guide>'
                     b'<reference type="toc" href="x"/><reference type="cover" href="images/no.png"/>'
                     b"</guide></package>",
    "namespaced": b'<opf:package xmlns:opf="http://www.idpf.org/2007/opf"><opf:guide>'
                  b'<opf:reference type="cover" href="images/&#x61;.png"/></opf:guide></opf:package>',
    "doctype": b'<!DOCTYPE package [<!ENTITY c "cover.jpeg">]><package><reference type="cover" '
               b'href="&c;"/></package>',
    "no-href": b'<package><reference type="cover"/></package>',
    "bad": b"<package><reference type=cover></package>",
}


def zip_bytes(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            archive.writestr(info, data)
    return buffer.getvalue()


def with_zip64_end_record(archive):
    """The archive with a ZIP64 end record and its locator before its end record."""
    end = archive.rindex(b"PK\5\6")
    count, size, offset = struct.unpack("<HII", archive[end + 10:end + 20])
    record = struct.pack("<4sQHHIIQQQQ", b"PK\6\6", 44, 45, 45, 0, 0, count, count, size, offset)
    locator = struct.pack("<4sIQI", b"PK\6\7", 0, end, 1)
    return archive[:end] + record + locator + archive[end:]


TEXT = b"".join(b"line %d of the book\n" % i for i in range(3000))

ZIPS = {
    "minimal": htmlz.htmlz_bytes(htmlz.minimal_members()),
    "stored": zip_bytes([("index.html", b"<p>x</p>", zipfile.ZIP_STORED),
                         ("images/a.png", b"\x89PNG\r\n", zipfile.ZIP_STORED)]),
    "directory": htmlz.htmlz_bytes([htmlz.Member("images", directory=True),
                                    htmlz.Member("images/a.png", b"a" * 64)]),
    "bad-crc": htmlz.corrupt_crc(htmlz.htmlz_bytes(htmlz.minimal_members()), "style.css"),
    "empty": zip_bytes([]),
    "duplicate": zip_bytes([("a", b"1", zipfile.ZIP_DEFLATED), ("a", b"2", zipfile.ZIP_DEFLATED)]),
    # Dynamic and fixed Huffman blocks.
    "deflated-text": zip_bytes([("index.html", TEXT, zipfile.ZIP_DEFLATED),
                                ("a.css", b"p {}", zipfile.ZIP_DEFLATED)]),
    # The language-encoding flag on one name, code page 437 on the other.
    "names": zip_bytes([("caf\u00e9.png", b"x", zipfile.ZIP_STORED),
                        ("plain.png", b"y", zipfile.ZIP_DEFLATED)]),
    "zip64": with_zip64_end_record(zip_bytes([("index.html", b"<html><head>",
                                               zipfile.ZIP_DEFLATED)])),
}

# Command lines: the arguments, each ended by a NUL.
COMMAND_LINES = {
    "every-form": ["-ef", "-o", "out.html", "--max-width=40em", "--append-head", "",
                   "--replace-monospace", "never", "--color-scheme=dark", "--", "-book.epub"],
    "wrong": ["a", "b", "--colour-scheme", "dark", "-o=x", "--force=1", "--max-width", "--toc"],
    "help": ["--bogus", "--help"],
    "summary": ["-fh"],
    "odd-bytes": ["b\udcff.epub", "--max-width", "4\udcffin", "-o", "\t"],
    "css-values": ["b.epub", "--max-width", "40em;}</style><script>x()</script>",
                   "--base-font-family='Times, \"A\\\" B\", serif", "--inside-bgcolor=rgb(1 2 3",
                   "--min-line-height", "1.5 /* open", "--keep-book-scripts"],
}


def command_line_bytes(args):
    return b"".join(arg.encode("utf-8", "surrogateescape") + b"\0" for arg in args)


def write(target, seeds):
    out = HERE / "corpus" / target
    out.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (out / name).write_bytes(data.encode("utf-8") if isinstance(data, str) else data)


def main():
    write("html_rewrite_fuzz", HTML)
    # The tokenizer target reads its first byte as the text-state seed.
    write("tokenizer_fuzz", {name: b"\x00" + data for name, data in HTML.items()} |
          {name + "-states": b"\x85" + data for name, data in HTML.items()})
    write("stylesheet_fuzz", {name: "\x04" + text for name, text in CSS.items()})
    write("stylesheet_resources_fuzz", URLS)
    write("htmlz_fuzz", ZIPS)
    write("cover_fuzz", OPF)
    # The command-line target reads its first byte as the help's width.
    write("command_line_fuzz", {name: b"\x3c" + command_line_bytes(args)
                                for name, args in COMMAND_LINES.items()})


if __name__ == "__main__":
    main()
