"""The corpus: which books there are, where their conversions live, and how to read them.

`prepare.py KEY` converts one book (EPUB, then MOBI and AZW3 made from it by ebook-convert)
with tavrel into CORPUS_WORK/KEY and records every run in manifest.json; the corpus and
browser tests read that record. This module also carries a reading of the output's header
comment and an independent collection of the font stacks of Calibre's style.css, to check
the header against.
"""
import json
import os
import pathlib
import re
import shutil

import make_epubs

HERE = pathlib.Path(__file__).resolve().parent
WORK = pathlib.Path(os.environ.get("CORPUS_WORK", HERE.parents[1] / "build" / "corpus-work"))
BIN = os.environ.get("TAVREL_BIN", str(HERE.parents[1] / "build" / "src" / "tavrel"))
QUICK_START = pathlib.Path("/usr/share/calibre/quick_start")
FORMATS = ("epub", "mobi", "azw3")

PREFIX = b"<!DOCTYPE html>\n<html><head><!--\n\tebook converted to HTML with tavrel 0.7.2"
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


def quoted(path):
    """The quoted form in which tavrel's messages show a path (printable characters only)."""
    text = str(path)
    for c in ("\\", '"', "'"):
        text = text.replace(c, "\\" + c)
    return f'"{text}"'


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
                         r"\(count: |\n\n\tcalibre stderr output)", header, re.S):
        out[m.group(1)] = (int(m.group(2)), _list_block(m.group(3), 3))
    return out


# An independent font-stack census of a stylesheet ------------------------------------------

BLOCK = re.compile(r"^(?P<selectors>[^{]+)\s*\{(?P<declaration_block>[^}]*)\}", re.M)
STACK = re.compile(r"^(?:\s*)font-family:\s*(?P<stack>[^;]+?);?$", re.M)

FONT_NAMES = {
    "serif": [
        "Times", "TimesBold", "TimesBoldItalic", "TimesItalic", "Timesb", "Timesbi", "Timesbd",
        "Timesi", "Times (T1)", "Times New Roman", "Times New Roman Bold",
        "Times New Roman Bold Italic", "Times New Roman Italic", "Times New RomanB",
        "Times New RomanBI", "Times New RomanI", "TimesNewRomanPSMT", "Antiqua", "ANTQUAB",
        "ANTQUABI", "ANTQUAI", "Book Antiqua", "Didot", "Georgia", "Cambria", "Baskerville",
        "BaskervilleBold", "Palatino", "Palatino Linotype", "Palatino LT", "Garamond",
        "Adobe Garamond", "Adobe Garamond Pro", "AGaramondPro", "URW Palladio L", "Bookman",
        "URW Bookman L", "New Century Schoolbook", "TeX Gyre Schola", "American Typewriter",
        "BergamoStd", "Charis", "CharisSIL", "Charis SIL", "Charis SIL Regular",
        "Charis SIL Bold", "Charis SIL Bold Italic", "Charis SIL Italic", "CharisSILR",
        "CharisSILB", "CharisSILBI", "CharisSILI", "Bitstream Vera Serif", "DejaVu Serif",
        "DejaVu Serif Bold", "DejaVu Serif Bold Italic", "DejaVu Serif Italic", "DejaVuSerif",
        "Shift", "Shift Light", "Alegreya", "Genr102", "Geni102", "Sylfaen", "Bodoni LT Pro",
        "Constantia", "Constantia Italic", "Adobe Caslon Pro", "LinLibertine",
        "Liberation Serif", "FreeSerif", "Minion", "Minion Pro", "Minion Pro Cond",
        "Kozuka Mincho Pr6N", "Kozuka Mincho Pr6N L", "Kozuka Mincho Pr6N R", "Trajan Pro",
        "Janson Text LT Std", "Adobe Song Std", "AdobeSongStd-Light", "VeljovicStd",
        "ITC Fenice Std", "Stempel Garamond LT Std", "FreeFontSerif", "FreeSerifItalic",
        "STKai", "Traveling _Typewriter", "serif", "ui-serif"],
    "sans-serif": [
        "Arial", "Arialb", "Arialbi", "Ariali", "ArialBold", "ArialBoldItalic", "ArialItalic",
        "Arial Unicode", "Arial Unicode MS", "ArialUnicodeMS", "ARIALUNI", "Helvetica",
        "HelveticaNeueLTStd", "HelveticaNeueLTStd-BdCn", "HelveticaNeueLTStd-BdCnO",
        "HelveticaNeueLTStd-Cn", "HelveticaNeueLTStd-Md", "HelveticaNeueLTStd-MdCn",
        "HelveticaNeueLTStd-MdCnO", "Helvetica LT", "Verdana", "Trebuchet MS", "Tahoma",
        "Lucida Grande", "Calibri", "CALIBRIB", "CALIBRII", "Gill Sans", "Noto Sans",
        "Avantgarde", "DejaVu Sans", "DejaVuSans", "Bitstream Vera Sans", "TeX Gyre Adventor",
        "URW Gothic L", "Optima", "Gotham", "Arial Narrow", "Roboto", "Inter", "PT Sans",
        "Open Sans", "Segoe UI", "Geneva", "Candara", "Franklin", "Franklin Medium", "Futura",
        "Futura Bold", "Futura Std Book", "DIN Next LT Pro", "Trade Gothic Next LT Pro",
        "Myriad", "Myriad Pro", "MyriadPro-Regular", "MyriadPro-Bold", "MyriadPro-BoldIt",
        "MyriadPro-It", "Quicksand", "Alegreya Sans", "Fort-Book", "Free Sans",
        "Free Sans Bold", "Liberation", "LiberationNarrow", "RotisSansSerif", "MgOpen Modata",
        "ＭＳ Ｐゴシック", "KaiTi", "SimHei", "AkzidenzStd", "ITCAvantGardeStd",
        "TradeGothicLTStd18", "TradeGothicLTStd20", "sans-serif", "sans serif", "ui-sans-serif",
        "system-ui", "-apple-system", "BlinkMacSystemFont"],
    "monospace": [
        "Andale Mono", "Courier", "Courier New", "Courier New Bold", "Courier New Bold Italic",
        "Courier New Italic", "FreeMono", "OCR A Std", "DejaVu Sans Mono",
        "DejaVu Sans Mono Bold", "DejaVu Sans Mono Bold Oblique", "DejaVu Sans Mono Oblique",
        "Consolas", "Lucida Console", "UbuntuMono", "Ubuntu Mono", "Ubuntu Mono Bold",
        "Ubuntu Mono BoldItal", "Ubuntu Mono Ital", "Inconsolata Mono", "monospace",
        "ui-monospace"],
    "fantasy": [
        "Impact", "Luminari", "Chalkduster", "Jazz LET", "Blippo", "Stencil Std", "Marker Felt",
        "Segoe Print", "Trattatello", "fantasy"],
    "cursive": [
        "Comic Sans MS", "Comic Sans", "Segoe Script", "Apple Chancery", "Bradley Hand",
        "Lucida Calligraphy", "Lucida Handwriting", "Brush Script MT", "Brush Script Std",
        "Snell Roundhand", "URW Chancery L", "Great Vibes", "cursive"],
}
FONT_TABLE = {name.lower(): cls for cls, names in FONT_NAMES.items() for name in names}


def classify(stack):
    text = stack.lower().strip()
    if not text:
        return "unknown"
    for name in text.split(","):
        cls = FONT_TABLE.get(name.strip(" \t,'\""))
        if cls:
            return cls
    return "unknown"


def blocks(css):
    return [(m.group("selectors").strip(), m.group("declaration_block").strip())
            for m in BLOCK.finditer(css)]


def font_stacks(css):
    """{class: set of stacks} of every block but @font-face."""
    out = {c: set() for c in FONT_CLASSES}
    for selectors, declarations in blocks(css):
        if selectors == "@font-face":
            continue
        for m in STACK.finditer(declarations):
            out[classify(m.group("stack"))].add(m.group("stack"))
    return out


# An independent rewrite of a stylesheet with the default options -------------------------

_RULES = [
    (re.compile(r"^(?P<indent>\s*)line-height:\s*(?P<height>[^;]+?);?$", re.M),
     r"\g<indent>line-height: max(\g<height>, var(--min-line-height)); /* tavrel */", False),
    (re.compile(r"^(?P<indent>\s*)font-size:\s*(?P<size>[^;]+?);?$", re.M),
     r"\g<indent>font-size: max(\g<size>, var(--min-font-size)); /* tavrel */", False),
    (re.compile(r"^(?P<indent>\s*)text-align:\s*justify;?$", re.M),
     r"\g<indent>/* was text-align: justify; */ /* tavrel */", False),
    (re.compile(r"^(?P<indent>\s*)margin-bottom:\s*(?P<m>0\.[12]em|[12]px|[12]pt);?$", re.M),
     r"\g<indent>margin-bottom: 0; /* was margin-bottom: \g<m>; */ /* tavrel */", True),
    (re.compile(r"^(?P<indent>\s*)margin-top:\s*(?P<m>0\.[12]em|[12]px|[12]pt);?$", re.M),
     r"\g<indent>margin-top: 0; /* was margin-top: \g<m>; */ /* tavrel */", True),
    (re.compile(r"^(?P<indent>\s*)vertical-align:\s*super;?$", re.M),
     "\\g<indent>vertical-align: baseline; /* was vertical-align: super; */ /* tavrel */\n"
     "    position: relative; /* tavrel */\n    top: -0.4em; /* tavrel */", False),
]


def _replace_stacks(text, stacks, value):
    alternatives = "|".join(re.escape(s) for s in stacks)
    pattern = re.compile(rf"^(?P<indent>\s*)font-family:\s*(?P<stack>({alternatives}))\s*;?$",
                         re.M)
    return pattern.sub(lambda m: f"{m.group('indent')}font-family: {value}; "
                                 f"/* was font-family: {m.group('stack')} */ /* tavrel */", text)


def rewrite_stylesheet(css):
    """The book stylesheet as tavrel writes it with both replacement modes at "if-one"."""
    stacks = font_stacks(css)
    text_stacks = stacks["serif"] | stacks["sans-serif"]
    out = []
    for selectors, declarations in blocks(css):
        if selectors != "@font-face":
            paragraph = selectors in (".indent", ".noindent") or ".para" in selectors
            for pattern, template, paragraphs_only in _RULES:
                if paragraph or not paragraphs_only:
                    declarations = pattern.sub(template, declarations)
            if len(text_stacks) == 1:
                declarations = _replace_stacks(declarations, text_stacks,
                                               "var(--base-font-family)")
            if len(stacks["monospace"]) == 1:
                declarations = _replace_stacks(declarations, stacks["monospace"],
                                               "var(--monospace-font-family)")
        out.append(f"{selectors} {{\n    {declarations}\n}}\n")
    return "".join(out)
