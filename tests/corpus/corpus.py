"""The corpus: which books there are, where their conversions live, and how to read them.

`prepare.py KEY` converts one book (EPUB, then MOBI and AZW3 made from it by ebook-convert)
with tavrel into CORPUS_WORK/KEY and records every run in manifest.json; the corpus and
browser tests read that record. This module also carries a reading of the output's header
comment and of the blocks of a stylesheet.
"""
import json
import os
import pathlib
import re
import shutil

import make_epubs
from support.program import ROOT

WORK = pathlib.Path(os.environ.get("CORPUS_WORK",
                                   ROOT / "build" / "test" / "tests" / "corpus" / "work"))
QUICK_START = pathlib.Path("/usr/share/calibre/quick_start")
FORMATS = ("epub", "mobi", "azw3")

STYLESHEET_LINK = b'<link href="style.css" rel="stylesheet" type="text/css" />'
SKIP_ANCHOR = '<a id="tavrel-skip-cover"></a>'


def ebook_convert():
    return shutil.which("ebook-convert")


def keys():
    """Every book of the corpus: the generated ones, then Calibre's quick-start guides."""
    return list(make_epubs.BOOKS) + [f"qs-{p.stem}" for p in sorted(QUICK_START.glob("*.epub"))]


def book_dir(key):
    return WORK / key


def manifest(key):
    path = book_dir(key) / "manifest.json"
    return json.loads(path.read_text()) if path.exists() else None


# The header comment -------------------------------------------------------------------------

FONT_CLASSES = ("unknown", "serif", "sans-serif", "monospace", "fantasy", "cursive")


def header_comment(output):
    """The text of the comment that opens the head, without its delimiters."""
    start = output.index("<!--\n") + len("<!--\n")
    return output[start:output.index("\n-->\n", start)]


def _list_block(block, tabs):
    if block == "\t" * tabs:
        return []
    lines = block.split("\n")
    assert all(line.startswith("\t" * tabs) for line in lines), block
    return [line[tabs:] for line in lines]


def header_list(header, title):
    """(count, names) of a list of the header, such as the missing files."""
    m = re.search(re.escape(title) + r" \(count: (\d+)\):\n(.*?)\n(?:\n|\tnote:)", header, re.S)
    assert m, f"no list {title!r} in the header"
    return int(m.group(1)), _list_block(m.group(2), 2)


def header_font_stacks(header):
    """{class: (count, stacks)} from the font-stack census of the header."""
    out = {}
    names = "|".join(re.escape(c) for c in FONT_CLASSES)
    for m in re.finditer(rf"\n\t\t({names}) \(count: (\d+)\):\n(.*?)(?=\n\t\t(?:{names}) "
                         r"\(count: |\n\n\tbook scripts)", header, re.S):
        out[m.group(1)] = (int(m.group(2)), _list_block(m.group(3), 3))
    return out


# The blocks of a stylesheet --------------------------------------------------------------

BLOCK = re.compile(r"([^{}]*)\{([^{}]*)\}")


def stylesheet_blocks(css):
    """[(selectors, declaration lines)] of a stylesheet as Calibre writes style.css and tavrel
    writes it back: flat blocks, one declaration to a line. The lines keep their indent; the
    blank ones around the declarations are left out."""
    out = []
    for m in BLOCK.finditer(css):
        lines = m.group(2).split("\n")
        while lines and not lines[0].strip():
            lines.pop(0)
        while lines and not lines[-1].strip():
            lines.pop()
        out.append((m.group(1).strip(), lines))
    return out
