#!/usr/bin/env python3
"""Writes a large synthetic HTMLZ for the post-processing benchmarks:
IMAGES_MB of incompressible images (stored, as JPEGs are in real books) in
COUNT members, and HTML_MB of markup that references each of them
REFERENCES times (the references of one image spread over the book).

Usage: make_synthetic_htmlz.py OUTPUT.htmlz [IMAGES_MB [HTML_MB [COUNT [REFERENCES]]]]
       (defaults 200, 20, 100, 1)"""
import os
import sys
import zipfile

MB = 1 << 20


def main(path, images_mb=200, html_mb=20, count=100, references=1):
    image_size = images_mb * MB // count
    paragraph = ("<p class=\"calibre1\">The quiet harbour lay under a silver morning; "
                 "lanterns swung over the ferry and the market bell rang twice.</p>\n")
    per_image = (html_mb * MB) // (count * references) // len(paragraph)
    with zipfile.ZipFile(path, "w") as z:
        body = []
        for r in range(references):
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
            with z.open(zipfile.ZipInfo("images/%03d.jpg" % i), "w",
                        force_zip64=image_size >= 1 << 31) as f:
                f.write(b"\xff\xd8\xff\xe0")
                left = image_size - 4
                while left > 0:
                    f.write(os.urandom(min(left, 16 * MB)))
                    left -= 16 * MB


if __name__ == "__main__":
    main(sys.argv[1], *(int(a) for a in sys.argv[2:]))
