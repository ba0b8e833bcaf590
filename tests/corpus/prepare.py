#!/usr/bin/env python3
"""Converts one book of the corpus for the tests: prepare.py KEY

Into CORPUS_WORK/KEY it puts the EPUB (generated, or copied from Calibre's quick-start
guides), a MOBI and an AZW3 made from it by the real ebook-convert, and tavrel's output for
each of the three, run with --keep-temporary-htmlz so that the tests can compare the output
with the very HTMLZ it came from. Every run is recorded in manifest.json; a failing tavrel
is recorded, not raised, so that the checks report it. This step fails only when the corpus
itself cannot be made.
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import re
import tempfile
import zipfile

import corpus
import make_epubs
from support.program import BIN


# The languages of the corpus that are written right to left.
RIGHT_TO_LEFT = {"ar"}


def package_language(epub):
    """The first dc:language of the EPUB's package, and the way its text runs: "rtl" for a
    language written right to left, else none."""
    with zipfile.ZipFile(epub) as z:
        container = z.read("META-INF/container.xml").decode()
        opf = z.read(re.search(r'full-path="([^"]+)"', container).group(1)).decode()
    language = re.search(r"<dc:language[^>]*>\s*([^<]*?)\s*</dc:language>", opf)
    language = language.group(1) if language else None
    return language, "rtl" if language and language.split("-")[0] in RIGHT_TO_LEFT else None


def source_book(key, folder):
    """Writes the book's EPUB into folder; returns (path, facts about the book)."""
    if key in make_epubs.BOOKS:
        book = make_epubs.BOOKS[key]()
        path, facts = book.write(folder), {"has_cover": book.has_cover, "phrase": book.phrase}
    else:
        source = corpus.QUICK_START / (key.removeprefix("qs-") + ".epub")
        path = folder / source.name
        shutil.copyfile(source, path)
        facts = {"has_cover": True, "phrase": None}
    facts["language"], facts["direction"] = package_language(path)
    return path, facts


def ebook_convert(source, target):
    r = subprocess.run(["ebook-convert", str(source), str(target)], capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=600)
    if r.returncode != 0 or not target.exists():
        raise RuntimeError(f"ebook-convert {source} {target} failed with status "
                           f"{r.returncode}:\n{r.stderr.decode(errors='replace')}")


def run_tavrel(book_input):
    """Runs tavrel on one input, keeping its temporary HTMLZ beside the output."""
    output = book_input.with_name(book_input.name + ".html")
    output.unlink(missing_ok=True)
    with tempfile.TemporaryDirectory(prefix="tavrel-corpus-") as tmp:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": tmp}
        r = subprocess.run([BIN, "--keep-temporary-htmlz", str(book_input)],
                           capture_output=True, stdin=subprocess.DEVNULL, env=env, timeout=600)
        kept = sorted(os.listdir(tmp))
        htmlz = book_input.with_name(book_input.name + ".htmlz")
        htmlz.unlink(missing_ok=True)
        # The kept HTMLZ is the one file of a private folder "tavrel-XXXXXX".
        kept_note = None
        if len(kept) == 1 and kept[0].startswith("tavrel-"):
            folder = os.path.join(tmp, kept[0])
            kept_note = f'note: kept the temporary HTMLZ file at "{folder}/book.htmlz"\n'
            inside = sorted(os.listdir(folder))
            if inside == ["book.htmlz"]:
                shutil.move(os.path.join(folder, inside[0]), htmlz)
                os.rmdir(folder)
                kept = [kept[0] + "/" + inside[0]]
    return {"input": str(book_input), "output": str(output),
            "htmlz": str(htmlz) if htmlz.exists() else None, "temporary_files": kept,
            "kept_note": kept_note,
            "returncode": r.returncode,
            "stdout": r.stdout.decode(errors="backslashreplace"),
            "stderr": r.stderr.decode(errors="backslashreplace")}


def main(key):
    folder = corpus.book_dir(key)
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    record = {"key": key}
    if not corpus.ebook_convert():
        record["skipped"] = "ebook-convert (Calibre) is not on PATH"
        (folder / "manifest.json").write_text(json.dumps(record, indent=1))
        print(record["skipped"])
        return
    epub, facts = source_book(key, folder)
    record.update(facts)
    inputs = {"epub": epub}
    for fmt in corpus.FORMATS[1:]:
        inputs[fmt] = epub.with_suffix("." + fmt)
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        list(pool.map(lambda fmt: ebook_convert(epub, inputs[fmt]), corpus.FORMATS[1:]))
        runs = dict(zip(corpus.FORMATS, pool.map(run_tavrel, (inputs[f] for f in corpus.FORMATS))))
    record["runs"] = runs
    (folder / "manifest.json").write_text(json.dumps(record, indent=1, ensure_ascii=False))
    for fmt, run in runs.items():
        print(f"{fmt}: tavrel exited with {run['returncode']}: {run['output']}")


if __name__ == "__main__":
    main(sys.argv[1])
