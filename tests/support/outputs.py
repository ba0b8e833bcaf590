"""How tavrel's outputs look: how every one begins, the expected outputs written by hand under
tests/fixtures/e2e, and an output cut into its header comment, book stylesheet and the rest."""
import re

from support.program import ROOT, VERSION

FIXTURES = ROOT / "tests" / "fixtures" / "e2e"


def output_start(lang=None, direction=None):
    """How every output file begins: the signature that screening refuses, the <html> start tag
    with the book's language and direction where they are known, the charset declaration, the
    version and the end of its line."""
    attributes = (f' lang="{lang}"' if lang else "") + (f' dir="{direction}"' if direction else "")
    return (f'<!DOCTYPE html>\n<html{attributes}><head><meta charset="utf-8"><!--\n'
            f"\tebook converted to HTML with tavrel {VERSION}\n").encode()


OUTPUT_START = output_start()
# The same, for any language and direction.
OUTPUT_START_PATTERN = re.compile(
    rb'<!DOCTYPE html>\n<html(?: lang="[A-Za-z0-9-]+")?(?: dir="(?:ltr|rtl)")?><head>'
    rb'<meta charset="utf-8"><!--\n\tebook converted to HTML with tavrel '
    + re.escape(VERSION.encode()) + rb"\n")


def fixture_bytes(*parts):
    return FIXTURES.joinpath(*parts).read_bytes()


def fixture_text(*parts):
    return FIXTURES.joinpath(*parts).read_text(encoding="utf-8")


def split_output(document):
    """Cuts an output document (bytes) into the header comment (from "<!--"
    to its "\\n-->\\n"), the book stylesheet (between the base stylesheet's
    "/* calibre */" and "</style>") and the rest after "</style>\\n"."""
    start = document.index(b"<!--")
    end = document.index(b"\n-->\n") + len(b"\n-->\n")
    css_start = document.index(b"/* calibre */\n\n\n") + len(b"/* calibre */\n\n\n")
    css_end = document.index(b"\n</style>\n", css_start)
    return document[start:end], document[css_start:css_end], document[css_end + len(b"\n</style>\n"):]
