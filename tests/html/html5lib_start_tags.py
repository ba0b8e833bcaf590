#!/usr/bin/python3
"""Prints the start tags that html5lib's parser reads in each document.

Usage: html5lib_start_tags.py DIR COUNT [INSIDE]
Reads DIR/0.html .. DIR/COUNT-1.html (UTF-8) and prints, per document, one
line: the start tags in order, each as its lower-case name followed by its
attribute names (first occurrence only), tags separated by "|". The tokens
are taken from the tokenizer while the tree builder drives it (scripting on),
so text states, foreign content and CDATA are decided as a browser would.
With INSIDE (a tag name), a tag is written with a leading "~" when, once the
tree builder has dealt with it, an element of that name is open: the tag
lies inside such an element.
Exits with status 3 when html5lib is missing.
"""
import sys

try:
    import html5lib
    from html5lib import _tokenizer, html5parser
    from html5lib.constants import tokenTypes
except ImportError:
    sys.exit(3)

START_TAG = tokenTypes["StartTag"]
recorded = []
inside = sys.argv[3] if len(sys.argv) > 3 else None


original_iter = _tokenizer.HTMLTokenizer.__iter__


def recording_iter(self):
    for token in original_iter(self):
        if token["type"] != START_TAG:
            yield token
            continue
        names = []
        data = token["data"]
        items = data.items() if hasattr(data, "items") else data
        for name, _ in items:
            if name not in names:
                names.append(name)
        recorded.append(" ".join([token["name"]] + names))
        # The parser asks for the next token only once it has dealt with this one.
        yield token
        if inside is not None and any(e.name == inside for e in self.parser.tree.openElements):
            recorded[-1] = "~" + recorded[-1]


_tokenizer.HTMLTokenizer.__iter__ = recording_iter


def main():
    directory, count = sys.argv[1], int(sys.argv[2])
    for i in range(count):
        with open(f"{directory}/{i}.html", "rb") as f:
            text = f.read().decode("utf-8")
        recorded.clear()
        try:
            html5parser.HTMLParser().parse(text, scripting=True)
        except AssertionError:
            # html5lib's own tree builder trips on some fragments; such a
            # document says nothing about ours.
            print("!html5lib failed")
            continue
        print("|".join(recorded))


main()
