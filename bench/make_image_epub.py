#!/usr/bin/env python3
"""Writes an image-heavy EPUB 2 for the end-to-end benchmark: COUNT chapters of
a few paragraphs, each with one PNG of about IMAGE_MB. The pixels are noise
whose bytes leave DEFLATE about 1 % to gain, as a photograph's JPEG does, and
the PNG stores them uncompressed, so that the HTMLZ that Calibre makes of the
book (deflating every member) holds members like those of a book of photos.

Usage: PYTHONPATH=tests make_image_epub.py OUTPUT.epub [COUNT [IMAGE_MB]]   (defaults 60, 3.5)

The book and its PNGs are written by the tests' own writers (tests/support)."""
import os
import sys

from support import epub, images

# Eight byte values folded into one: 0.09 bits a byte less than random.
JPEG_LIKE = bytes(b if b >= 8 else 0 for b in range(256))


def png(width, height):
    """A truecolour PNG of noise, its image data in stored DEFLATE blocks."""
    row = width * 3
    raw = bytearray()
    noise = os.urandom(row * height).translate(JPEG_LIKE)
    for y in range(height):
        raw.append(0)  # filter type None
        raw += noise[y * row:(y + 1) * row]
    return images.png_of_rows(width, height, raw, level=0)


def chapter(i):
    text = ("<p>The harbour lay under a silver morning; lanterns swung over the ferry and "
            "the market bell rang twice.</p>\n") * 20
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Chapter %d</title>'
            '</head><body><h1>Chapter %d</h1>\n%s<p><img src="../Images/p%03d.png" '
            'alt="plate %d"/></p>\n%s</body></html>\n' % (i, i, text, i, i, text))


def main(path, count=60, image_mb=3.5):
    width = 1600
    height = int(image_mb * (1 << 20) / (3 * width + 1))
    package = epub.Package(title="Plates", identifier="tavrel-bench-images", version="2.0")
    members = {}
    for i in range(count):
        members["OEBPS/Text/c%03d.xhtml" % i] = chapter(i)
        members["OEBPS/Images/p%03d.png" % i] = png(width, height)
        package.items += [epub.Item("c%03d" % i, "Text/c%03d.xhtml" % i, epub.XHTML),
                          epub.Item("p%03d" % i, "Images/p%03d.png" % i, "image/png")]
        package.spine.append("c%03d" % i)
    members["OEBPS/toc.ncx"] = epub.ncx("Plates", [("Chapter 0", "Text/c000.xhtml")],
                                        uid="tavrel-bench-images")
    members["OEBPS/content.opf"] = package.xml()
    epub.write_epub(path, members, stored={name for name in members if name.endswith(".png")})


if __name__ == "__main__":
    main(sys.argv[1], *(int(a) if i == 0 else float(a) for i, a in enumerate(sys.argv[2:])))
