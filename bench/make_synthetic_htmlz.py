#!/usr/bin/env python3
"""Writes a large synthetic HTMLZ for the post-processing benchmarks:
IMAGES_MB of incompressible images in COUNT members, and HTML_MB of markup
that references each of them REFERENCES times (the references of one image
spread over the book). The images are stored; with --deflate-images they are
deflated, as Calibre writes every member of an HTMLZ, and as a JPEG's
entropy-coded data they leave DEFLATE about 1 % to gain (with Huffman codes,
not stored blocks: inflating them is real work).

Usage: make_synthetic_htmlz.py [--deflate-images] OUTPUT.htmlz
           [IMAGES_MB [HTML_MB [COUNT [REFERENCES]]]]   (defaults 200, 20, 100, 1)"""
import os
import sys
import zipfile

MB = 1 << 20
# Eight byte values folded into one: 0.09 bits a byte less than random, about
# what DEFLATE finds in a JPEG.
JPEG_LIKE = bytes(b if b >= 8 else 0 for b in range(256))


def main(path, images_mb=200, html_mb=20, count=100, references=1, deflate_images=False):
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
            info = zipfile.ZipInfo("images/%03d.jpg" % i)
            if deflate_images:
                info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=image_size >= 1 << 31) as f:
                f.write(b"\xff\xd8\xff\xe0")
                left = image_size - 4
                while left > 0:
                    chunk = os.urandom(min(left, 16 * MB))
                    f.write(chunk.translate(JPEG_LIKE) if deflate_images else chunk)
                    left -= 16 * MB


if __name__ == "__main__":
    args = sys.argv[1:]
    deflate = "--deflate-images" in args
    args = [a for a in args if a != "--deflate-images"]
    main(args[0], *(int(a) for a in args[1:]), deflate_images=deflate)
