#!/usr/bin/env python3
"""Writes an image-heavy EPUB 2 for the end-to-end benchmark: COUNT chapters of
a few paragraphs, each with one PNG of about IMAGE_MB. The pixels are noise
whose bytes leave DEFLATE about 1 % to gain, as a photograph's JPEG does, and
the PNG stores them uncompressed, so that the HTMLZ that Calibre makes of the
book (deflating every member) holds members like those of a book of photos.

Usage: make_image_epub.py OUTPUT.epub [COUNT [IMAGE_MB]]   (defaults 60, 3.5)"""
import os
import pathlib
import sys
import zipfile

# The corpus's image writer (tests/corpus/images.py).
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "corpus"))
import images  # noqa: E402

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
    manifest, spine = [], []
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("mimetype", "application/epub+zip", compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/container.xml",
                   '<?xml version="1.0"?>\n<container version="1.0" '
                   'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                   '<rootfile full-path="OEBPS/content.opf" '
                   'media-type="application/oebps-package+xml"/></rootfiles></container>\n',
                   compress_type=zipfile.ZIP_DEFLATED)
        for i in range(count):
            z.writestr("OEBPS/Text/c%03d.xhtml" % i, chapter(i), compress_type=zipfile.ZIP_DEFLATED)
            z.writestr("OEBPS/Images/p%03d.png" % i, png(width, height),
                       compress_type=zipfile.ZIP_STORED)
            manifest.append('<item id="c%03d" href="Text/c%03d.xhtml" '
                            'media-type="application/xhtml+xml"/>' % (i, i))
            manifest.append('<item id="p%03d" href="Images/p%03d.png" media-type="image/png"/>'
                            % (i, i))
            spine.append('<itemref idref="c%03d"/>' % i)
        manifest.append('<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>')
        z.writestr("OEBPS/toc.ncx",
                   '<?xml version="1.0" encoding="utf-8"?>\n<ncx xmlns="http://www.daisy.org/'
                   'z3986/2005/ncx/" version="2005-1"><head><meta name="dtb:uid" '
                   'content="tavrel-bench-images"/></head><docTitle><text>Plates</text>'
                   '</docTitle><navMap><navPoint id="n0" playOrder="1"><navLabel><text>'
                   'Chapter 0</text></navLabel><content src="Text/c000.xhtml"/></navPoint>'
                   '</navMap></ncx>\n', compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("OEBPS/content.opf",
                   '<?xml version="1.0" encoding="utf-8"?>\n<package xmlns="http://www.idpf.org/'
                   '2007/opf" version="2.0" unique-identifier="id"><metadata xmlns:dc="http://'
                   'purl.org/dc/elements/1.1/"><dc:title>Plates</dc:title><dc:language>en'
                   '</dc:language><dc:identifier id="id">tavrel-bench-images</dc:identifier>'
                   '</metadata><manifest>%s</manifest><spine toc="ncx">%s</spine></package>\n'
                   % ("".join(manifest), "".join(spine)), compress_type=zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    main(sys.argv[1], *(int(a) if i == 0 else float(a) for i, a in enumerate(sys.argv[2:])))
