#!/usr/bin/env python3
"""Writes a large synthetic HTMLZ for the post-processing benchmark:
IMAGES_MB of incompressible images (stored, as JPEGs are in real books) and
HTML_MB of markup that references each of them.

Usage: make_synthetic_htmlz.py OUTPUT.htmlz [IMAGES_MB [HTML_MB]]"""
import os
import sys
import zipfile

MB = 1 << 20


def main(path, images_mb=200, html_mb=20):
    count = 100
    image_size = images_mb * MB // count
    paragraph = ("<p class=\"calibre1\">The quiet harbour lay under a silver morning; "
                 "lanterns swung over the ferry and the market bell rang twice.</p>\n")
    per_image = (html_mb * MB) // count // len(paragraph)
    with zipfile.ZipFile(path, "w") as z:
        body = []
        for i in range(count):
            body.append(paragraph * per_image)
            body.append('<div class="img"><img src="images/%03d.jpg" alt="figure %d"/></div>\n'
                        % (i, i))
        index = ('<html><head><title>Synthetic</title><link href="style.css" rel="stylesheet" '
                 'type="text/css"/></head><body class="calibre">\n' + "".join(body)
                 + "</body></html>\n")
        z.writestr("index.html", index, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("style.css", ".calibre1 { font-family: Georgia, serif; line-height: 1.2 }\n",
                   compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("metadata.opf", "<?xml version='1.0' encoding='utf-8'?>\n"
                   '<package xmlns="http://www.idpf.org/2007/opf" version="2.0"><metadata/>'
                   '<guide><reference type="cover" href="images/000.jpg"/></guide></package>\n',
                   compress_type=zipfile.ZIP_DEFLATED)
        for i in range(count):
            z.writestr("images/%03d.jpg" % i, b"\xff\xd8\xff\xe0" + os.urandom(image_size - 4),
                       compress_type=zipfile.ZIP_STORED)


if __name__ == "__main__":
    main(sys.argv[1], *(int(a) for a in sys.argv[2:]))
