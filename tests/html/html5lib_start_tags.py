#!/usr/bin/python3
"""Prints the start tags that html5lib's parser reads in each document.

Usage: html5lib_start_tags.py DIR COUNT
Reads DIR/0.html .. DIR/COUNT-1.html (UTF-8) and prints, per document, one
line: the start tags in order, each as its lower-case name followed by its
attribute names (first occurrence only), tags separated by "|". The tokens
are taken from the tokenizer while the tree builder drives it (scripting on),
so text states, foreign content and CDATA are decided as a browser would.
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


original_iter = _tokenizer.HTMLTokenizer.__iter__


def recording_iter(self):
    for token in original_iter(self):
        if token["type"] == START_TAG:
            names = []
            data = token["data"]
            items = data.items() if hasattr(data, "items") else data
            for name, _ in items:
                if name not in names:
                    names.append(name)
            recorded.append(" ".join([token["name"]] + names))
        yield token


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
