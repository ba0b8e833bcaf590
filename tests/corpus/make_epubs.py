#!/usr/bin/env python3
"""Builds the generated books of the corpus: small but realistic EPUB 2 and EPUB 3 files.

Usage: make_epubs.py OUTPUT_DIR [KEY...]   (all books when no key is given)

Each book is described in BOOKS below: its file name, what it is meant to exercise, and the
facts the tests check the converted output against (a phrase from a late chapter, whether it
has a cover). The builder uses nothing but the standard library; the archive and its package
document come from support.epub, the images from support.images, the embedded font from
Debian's fonts-dejavu-extra.
"""
import pathlib
import random
import re
import sys

from support import epub, images
from support.epub import href

FONT = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf")

WORDS = ("river lantern morning harbour quiet orchard stone letter window bridge evening "
         "garden silver north meadow candle winter road shadow journey patient small "
         "warm distant market bell cloud sparrow ink page thread salt copper wind "
         "promise village keeper slow bright narrow autumn ferry field hollow").split()


def prose(rng, sentences):
    out = []
    for _ in range(sentences):
        words = [rng.choice(WORDS) for _ in range(rng.randint(8, 16))]
        out.append(" ".join(words).capitalize() + ".")
    return " ".join(out)


def xhtml(title, body, epub3=False, css="../Styles/style.css", lang="en", direction=None):
    ns = ' xmlns:epub="http://www.idpf.org/2007/ops"' if epub3 else ""
    if direction:
        ns += f' dir="{direction}"'
    doctype = ("<!DOCTYPE html>" if epub3 else
               '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" '
               '"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">')
    return (f'<?xml version="1.0" encoding="utf-8"?>\n{doctype}\n'
            f'<html xmlns="http://www.w3.org/1999/xhtml"{ns} xml:lang="{lang}">\n<head>\n'
            f'  <title>{title}</title>\n'
            f'  <link rel="stylesheet" type="text/css" href="{href(css)}"/>\n'
            f'</head>\n<body>\n{body}\n</body>\n</html>\n')


class Book:
    """The members of one EPUB and the package document that lists them."""

    def __init__(self, key, file_name, title, epub3, phrase, has_cover, language="en",
                 direction=None):
        self.key, self.file_name, self.title, self.epub3 = key, file_name, title, epub3
        self.phrase, self.has_cover = phrase, has_cover
        self.language, self.direction = language, direction
        self.items = []  # (id, path under OEBPS, media type, properties, bytes)
        self.spine = []  # ids
        self.guide = []  # (type, title, path)
        self.cover_meta = None  # manifest id named by <meta name="cover">

    def add(self, item_id, path, media_type, data, spine=False, properties=None):
        if isinstance(data, str):
            data = data.encode("utf-8")
        self.items.append((item_id, path, media_type, properties, data))
        if spine:
            self.spine.append(item_id)

    def chapters(self):
        return [(i, p) for (i, p, t, _, _) in self.items
                if i in self.spine and t == "application/xhtml+xml"]

    def package(self):
        uid = f"urn:uuid:00000000-0000-4000-8000-{abs(hash(self.key)) % 10**12:012d}"
        return epub.Package(
            title=self.title, identifier=uid, version="3.0" if self.epub3 else "2.0",
            creator="Corpus Writer", language=self.language, cover_meta=self.cover_meta,
            direction=self.direction, guide=self.guide, spine=self.spine,
            items=[epub.Item(i, path, media_type, properties)
                   for i, path, media_type, properties, _ in self.items])

    def ncx(self):
        titles = {i: re.search(rb"<title>(.*?)</title>", data).group(1).decode()
                  for (i, _, _, _, data) in self.items if i in self.spine}
        return epub.ncx(self.title, [(titles[i], path) for i, path in self.chapters()],
                        uid="corpus")

    def write(self, out_dir):
        members = {"OEBPS/content.opf": self.package().xml()}
        if not self.epub3:
            members["OEBPS/toc.ncx"] = self.ncx()
        members.update(("OEBPS/" + member, data) for _, member, _, _, data in self.items)
        return epub.write_epub(pathlib.Path(out_dir) / self.file_name, members)


def cover_picture(width, height, hue):
    def colour(x, y):
        band = (y * 6 // height) % 2
        r = (hue[0] + x * 80 // width) % 256
        g = (hue[1] + y * 90 // height) % 256
        b = hue[2] if band else 255 - hue[2]
        return (r, g, b)
    return colour


def stripes(x, y):
    return ((x * 7) % 256, (y * 11) % 256, 160)


PALETTE = [(178, 34, 34), (250, 235, 215), (46, 139, 87), (25, 25, 112), (255, 215, 0)]


def add_inline_images(book, folder):
    """One image of every type that tavrel can embed, under awkward names."""
    book.add("img-gif", f"{folder}/sceau d’été.gif", "image/gif",
             images.gif(48, 32, PALETTE, lambda x, y: (x // 6 + y // 6) % len(PALETTE)))
    book.add("img-jpg", f"{folder}/photo 1.jpg", "image/jpeg",
             images.jpeg(64, 40, lambda x, y: (x * 3, 200 - y * 4, 90)))
    book.add("img-png", f"{folder}/café au lait.png", "image/png", images.png(50, 30, stripes))
    book.add("img-svg", f"{folder}/map.svg", "image/svg+xml", images.svg(90, 60, "map"))
    rel = "../" + folder
    return (f'<p class="noindent">A seal <img src="{href(rel + "/sceau d’été.gif")}" alt="seal"/>,'
            f' a photograph <img src="{href(rel + "/photo 1.jpg")}" alt="photo"/>,'
            f' a swatch <img src="{href(rel + "/café au lait.png")}" alt="swatch"/>'
            f' and a map <img src="{href(rel + "/map.svg")}" alt="map"/>.</p>')


def filler_chapters(book, rng, count, start, epub3, note_file=None, make_para="para"):
    noteref = ' epub:type="noteref"' if epub3 else ""
    for n in range(start, start + count):
        paras = "\n".join(f'<p class="{make_para}">{prose(rng, 6)}</p>' for _ in range(9))
        note = ""
        if note_file and n == start:
            note = (f'<p class="{make_para}">A remark worth a note'
                    f'<a id="ref1" href="{note_file}#note1"{noteref}>'
                    f'<sup class="fn">1</sup></a> and another'
                    f'<a id="ref2" href="{note_file}#note2"{noteref}>'
                    f'<sup class="fn">2</sup></a>.</p>')
        book.add(f"ch{n}", f"Text/chapter {n}.xhtml", "application/xhtml+xml",
                 xhtml(f"Chapter {n}", f"<h2>Chapter {n}</h2>\n{note}\n{paras}", epub3),
                 spine=True)


RICH_CSS = """\
@font-face {
  font-family: "Voyage Mono";
  src: url(../Fonts/DejaVuSansMono-Oblique.ttf);
}
body {
  font-family: Georgia, "Times New Roman", serif;
  text-align: justify;
  line-height: 1.2;
}
h1, h2 {
  font-family: "Helvetica Neue", Arial, sans-serif;
  text-align: center;
}
code, pre {
  font-family: "Voyage Mono", "Courier New", monospace;
}
.para {
  margin-top: 0.1em;
  margin-bottom: 0.2em;
  text-indent: 1.5em;
}
.noindent {
  margin-bottom: 2px;
}
.fancy {
  font-family: "Brush Script MT", cursive;
}
.display {
  font-family: Impact, fantasy;
}
.brand {
  font-family: MyBookFont;
}
sup.fn {
  vertical-align: super;
  font-size: 0.7em;
}
.tiny {
  font-size: 0.5em;
}
table.ledger {
  border-collapse: collapse;
}
td, th {
  border: 1px solid #444;
  padding: 2px 6px;
}
"""

TABLE = """<table class="ledger">
<tr><th>Port</th><th>Days</th><th>Cargo</th></tr>
<tr><td>Ostend</td><td>3</td><td>salt</td></tr>
<tr><td>Bergen</td><td>5</td><td>copper</td></tr>
<tr><td>Tallinn</td><td>2</td><td>ink</td></tr>
</table>"""


def notes_page(book, epub3, back):
    if epub3:
        body = ("<h2>Notes</h2>\n"
                f'<aside epub:type="footnote" id="note1"><p><a href="{back}#ref1">1.</a> '
                "The first note, in an aside.</p></aside>\n"
                f'<aside epub:type="footnote" id="note2"><p><a href="{back}#ref2">2.</a> '
                "The second note.</p></aside>")
    else:
        body = ("<h2>Notes</h2>\n"
                f'<p id="note1"><a href="{back}#ref1">1.</a> The first note.</p>\n'
                f'<p id="note2"><a href="{back}#ref2">2.</a> The second note.</p>')
    book.add("notes", "Text/notes.xhtml", "application/xhtml+xml",
             xhtml("Notes", body, epub3), spine=True)


def rich_front(title):
    return (f'<h1>{title}</h1>\n'
            '<p class="display">A display line</p>\n'
            '<p class="fancy">A line in a script face</p>\n'
            '<p class="brand">A line in the house face</p>\n'
            '<p class="tiny">tiny print of the colophon</p>\n'
            '<pre><code>route = ["Ostend", "Bergen"]</code></pre>\n')


def voyage():
    """EPUB 2; JPEG cover named only by <meta name="cover">; every kind of stylesheet rule."""
    rng = random.Random(1)
    phrase = "the lantern keeper counted seventeen silver herons"
    book = Book("voyage", "Voyage d’été.epub", "Voyage d’été", False, phrase, True)
    book.add("cover-jpg", "Images/cover.jpg", "image/jpeg",
             images.jpeg(240, 360, cover_picture(240, 360, (120, 40, 60))))
    book.cover_meta = "cover-jpg"
    book.add("css", "Styles/style.css", "text/css", RICH_CSS)
    book.add("font", "Fonts/DejaVuSansMono-Oblique.ttf", "application/x-font-truetype",
             FONT.read_bytes())
    book.add("front", "Text/front.xhtml", "application/xhtml+xml",
             xhtml("Front", rich_front("Voyage d’été") + add_inline_images(book, "Images") +
                   "\n" + TABLE), spine=True)
    filler_chapters(book, rng, 4, 1, False, note_file=href("notes.xhtml"))
    book.add("late", "Text/chapter 9.xhtml", "application/xhtml+xml",
             xhtml("Chapter 9", "<h2>Chapter 9</h2>\n" +
                   "\n".join(f'<p class="para">{prose(rng, 5)}</p>' for _ in range(3)) +
                   f'\n<p class="para" id="late">At last {phrase} by the ferry.</p>\n' +
                   "\n".join(f'<p class="para">{prose(rng, 5)}</p>' for _ in range(6))),
             spine=True)
    notes_page(book, False, href("chapter 1.xhtml"))
    return book


def garden():
    """EPUB 3 with a navigation document, its PNG cover shown through an SVG wrapper."""
    rng = random.Random(2)
    phrase = "moths gathered around the seventh glass greenhouse"
    book = Book("garden", "Night Garden (EPUB 3).epub", "Night Garden", True, phrase, True)
    book.add("cover-png", "Images/cover.png", "image/png",
             images.png(300, 450, cover_picture(300, 450, (20, 80, 140))),
             properties="cover-image")
    book.add("css", "Styles/style.css", "text/css", RICH_CSS)
    book.add("font", "Fonts/DejaVuSansMono-Oblique.ttf", "font/ttf", FONT.read_bytes())
    cover_page = ('<div style="text-align: center; padding: 0; margin: 0;">\n'
                  '<svg xmlns="http://www.w3.org/2000/svg" '
                  'xmlns:xlink="http://www.w3.org/1999/xlink" version="1.1" '
                  'width="100%" height="100%" viewBox="0 0 300 450" '
                  'preserveAspectRatio="xMidYMid meet">\n'
                  '<image width="300" height="450" xlink:href="../Images/cover.png"/>\n'
                  "</svg>\n</div>")
    book.add("cover", "Text/cover.xhtml", "application/xhtml+xml",
             xhtml("Cover", cover_page, True), spine=True, properties="svg")
    nav = ('<nav epub:type="toc" id="toc"><h1>Contents</h1><ol>\n' +
           "".join(f'<li><a href="{href(f"chapter {n}.xhtml")}">Chapter {n}</a></li>\n'
                   for n in range(1, 6)) + "</ol></nav>")
    book.add("nav", "Text/nav.xhtml", "application/xhtml+xml", xhtml("Contents", nav, True),
             properties="nav")
    book.add("front", "Text/front.xhtml", "application/xhtml+xml",
             xhtml("Front", rich_front("Night Garden") + add_inline_images(book, "Images") +
                   "\n" + TABLE, True), spine=True)
    filler_chapters(book, rng, 4, 1, True, note_file=href("notes.xhtml"))
    book.add("late", "Text/chapter 5.xhtml", "application/xhtml+xml",
             xhtml("Chapter 5", "<h2>Chapter 5</h2>\n" +
                   "\n".join(f'<p class="para">{prose(rng, 5)}</p>' for _ in range(4)) +
                   f'\n<p class="para" id="late">By midnight {phrase} again.</p>\n' +
                   "\n".join(f'<p class="para">{prose(rng, 5)}</p>' for _ in range(6)), True),
             spine=True)
    notes_page(book, True, href("chapter 1.xhtml"))
    return book


GUIDE_CSS = """\
body { font-family: "Trebuchet MS", Verdana, sans-serif; line-height: 1.3; }
pre, code, kbd { font-family: "DejaVu Sans Mono", Consolas, monospace; }
.para2 { margin-bottom: 1pt; text-align: justify; }
sup { vertical-align: super; }
.tiny { font-size: 0.5em; }
"""


def guide_book():
    """EPUB 2; PNG cover declared both ways: <meta name="cover"> and a guide reference."""
    rng = random.Random(3)
    phrase = "the tram conductor whistled a forgotten waltz"
    book = Book("guide", "Guide cover – PNG.epub", "Guide Cover", False, phrase, True)
    book.add("cover-png", "images/front cover.png", "image/png",
             images.png(200, 300, cover_picture(200, 300, (200, 120, 30))))
    book.add("cover", "Text/cover.xhtml", "application/xhtml+xml",
             xhtml("Cover", '<div><img src="../images/front%20cover.png" alt="Cover"/></div>'),
             spine=True)
    book.guide.append(("cover", "Cover", "Text/cover.xhtml"))
    book.cover_meta = "cover-png"
    book.add("css", "Styles/style.css", "text/css", GUIDE_CSS)
    body = ("<h1>Working Notes</h1>\n"
            '<p class="tiny">tiny print of the colophon</p>\n'
            "<pre><code>for stop in route:\n    visit(stop)</code></pre>\n"
            "<p>E = mc<sup>2</sup> and a keystroke <kbd>Ctrl</kbd>.</p>\n" +
            add_inline_images(book, "images") + "\n" + TABLE)
    book.add("front", "Text/front.xhtml", "application/xhtml+xml", xhtml("Front", body),
             spine=True)
    filler_chapters(book, rng, 4, 1, False, make_para="para2")
    book.add("late", "Text/chapter 6.xhtml", "application/xhtml+xml",
             xhtml("Chapter 6", "<h2>Chapter 6</h2>\n" +
                   "\n".join(f'<p class="para2">{prose(rng, 5)}</p>' for _ in range(4)) +
                   f'\n<p class="para2" id="late">Then {phrase} at the depot.</p>\n' +
                   "\n".join(f'<p class="para2">{prose(rng, 5)}</p>' for _ in range(6))),
             spine=True)
    return book


PLAIN_CSS = """\
body { font-family: "Palatino Linotype", serif; }
h1 { font-family: "Palatino Linotype", serif; font-size: 1.6em; }
.indent { text-indent: 1em; margin-top: 0.1em; margin-bottom: 0.1em; }
.tiny { font-size: 0.5em; }
"""


def plain():
    """EPUB 2 without a cover or images; one font stack only."""
    rng = random.Random(4)
    phrase = "nobody remembered who planted the walnut tree"
    book = Book("plain", "plain.epub", "Plain Book", False, phrase, False)
    book.add("css", "Styles/style.css", "text/css", PLAIN_CSS)
    book.add("front", "Text/front.xhtml", "application/xhtml+xml",
             xhtml("Front", '<h1>Plain Book</h1>\n<p class="tiny">tiny print of the colophon</p>'),
             spine=True)
    filler_chapters(book, rng, 4, 1, False, make_para="indent")
    book.add("late", "Text/chapter 5.xhtml", "application/xhtml+xml",
             xhtml("Chapter 5", "<h2>Chapter 5</h2>\n" +
                   "\n".join(f'<p class="indent">{prose(rng, 5)}</p>' for _ in range(4)) +
                   f'\n<p class="indent" id="late">Still {phrase} there.</p>\n' +
                   "\n".join(f'<p class="indent">{prose(rng, 5)}</p>' for _ in range(6))),
             spine=True)
    return book


ARABIC_WORDS = ("نهر فانوس صباح ميناء هادئ بستان حجر رسالة نافذة جسر مساء حديقة فضة شمال "
                "مرج شمعة شتاء طريق ظل رحلة صبور صغير دافئ بعيد سوق جرس سحابة عصفور حبر").split()


def arabic():
    """EPUB 3 in Arabic: a right-to-left spine and pages, each page dir="rtl"."""
    rng = random.Random(5)
    book = Book("arabic", "حديقة الليل.epub", "حديقة الليل", True, None, False, language="ar",
                direction="rtl")
    book.add("css", "Styles/style.css", "text/css",
             'body { font-family: "DejaVu Sans", sans-serif; }\n.para { text-indent: 1em; }\n')

    def words(n):
        return " ".join(rng.choice(ARABIC_WORDS) for _ in range(n))

    nav = ('<nav epub:type="toc" id="toc"><h1>المحتويات</h1><ol>\n' +
           "".join(f'<li><a href="{href(f"chapter {n}.xhtml")}">الفصل {n}</a></li>\n'
                   for n in range(1, 4)) + "</ol></nav>")
    book.add("nav", "Text/nav.xhtml", "application/xhtml+xml",
             xhtml("المحتويات", nav, True, lang="ar", direction="rtl"), properties="nav")
    for n in range(1, 4):
        paras = "\n".join(f'<p class="para">{words(40)}.</p>' for _ in range(8))
        book.add(f"ch{n}", f"Text/chapter {n}.xhtml", "application/xhtml+xml",
                 xhtml(f"الفصل {n}", f"<h2>الفصل {n}</h2>\n{paras}", True, lang="ar",
                       direction="rtl"), spine=True)
    return book


BOOKS = {"voyage": voyage, "garden": garden, "guide": guide_book, "plain": plain,
         "arabic": arabic}

# Drawn by the stylesheet alone: a list bullet, a background and an embedded font, which
# Calibre leaves out of the HTMLZ but names by its path in this book.
DRAWN_CSS = """\
@font-face {
  font-family: "Keeper Italic";
  src: url("../Fonts/Keeper Italic.ttf") format("truetype");
}
ul.bullets { list-style-image: url(../Images/bullet.png); }
.panel { background-image: url('../Images/panel.gif'); padding: 1em; }
.keeper { font-family: "Keeper Italic"; }
"""


def drawn_by_css():
    """EPUB 2 whose list bullets, background and font come from its stylesheet only
    (not in BOOKS: converted with --inline-stylesheet-resources by its own tests)."""
    book = Book("drawn", "Drawn by CSS.epub", "Drawn by CSS", False, None, False)
    book.add("css", "Styles/style.css", "text/css", DRAWN_CSS)
    book.add("font", "Fonts/Keeper Italic.ttf", "application/x-font-truetype", FONT.read_bytes())
    book.add("bullet", "Images/bullet.png", "image/png", images.png(9, 9, stripes))
    book.add("panel", "Images/panel.gif", "image/gif",
             images.gif(24, 24, PALETTE, lambda x, y: (x // 4 + y // 4) % len(PALETTE)))
    book.add("text", "Text/text.xhtml", "application/xhtml+xml",
             xhtml("Drawn", '<h1>Drawn by CSS</h1>\n<ul class="bullets"><li>first</li>'
                   '<li>second</li></ul>\n<p class="panel">On a panel.</p>\n'
                   '<p class="keeper">In the keeper face.</p>'), spine=True)
    return book


def long_book(chapters=60, paragraphs=1700):
    """EPUB 2 of some 300 000 elements, as long as a long novel: for --fast-open (not in BOOKS:
    its own browser test and bench/fast_open_load.js convert it). Each paragraph carries an emphasis and a span; the last
    chapter ends in a paragraph with an id and a phrase of its own."""
    rng = random.Random(6)
    book = Book("long", "A Long Book.epub", "A Long Book", False, None, False)
    book.add("css", "Styles/style.css", "text/css",
             'body { font-family: Georgia, serif; }\n.para { text-indent: 1.5em; }\n')
    sentences = [prose(rng, 1) for _ in range(400)]
    for n in range(1, chapters + 1):
        paras = []
        for i in range(paragraphs):
            a, b = sentences[(n * 7 + i) % 400], sentences[(n * 13 + i * 3) % 400]
            paras.append(f'<p class="para">{a} <em>{rng.choice(WORDS)}</em> '
                         f'<span class="s">{b}</span></p>')
        if n == chapters:
            paras.append('<p class="para" id="the-last">The very last paragraph, where the '
                         'ferry keeper finally rang the copper bell.</p>')
        book.add(f"ch{n}", f"Text/chapter {n}.xhtml", "application/xhtml+xml",
                 xhtml(f"Chapter {n}", f'<h2 id="chapter-{n}">Chapter {n}</h2>\n' +
                       "\n".join(paras)), spine=True)
    return book


EXTRA_BOOKS = {
    "drawn": drawn_by_css,
    "long": long_book,
    # A tenth of it, the same 60 chapters: long enough that most of it lies far from the
    # screen, short enough for a test.
    "longish": lambda: long_book(paragraphs=170),
}


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    out = pathlib.Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for key in argv[2:] or BOOKS:
        print({**BOOKS, **EXTRA_BOOKS}[key]().write(out))


if __name__ == "__main__":
    main(sys.argv)
