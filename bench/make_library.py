#!/usr/bin/env python3
"""Makes a library of real books for the batch benchmark: make_library.py FOLDER

Into FOLDER: Calibre's quick-start guides, the corpus's generated EPUBs (tests/corpus), and a
MOBI and an AZW3 that the real ebook-convert makes of each, as the corpus tests have them,
and the book drawn by its stylesheet: 34 books of 15 KB to 200 KB. Books already there are
kept.
"""
import concurrent.futures
import pathlib
import shutil
import subprocess
import sys

from corpus import make_epubs  # with tests/ on PYTHONPATH, as bench/compare.sh sets it

QUICK_START = pathlib.Path("/usr/share/calibre/quick_start")


def convert(source, target):
    if target.exists():
        return
    r = subprocess.run(["ebook-convert", str(source), str(target)], capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=600)
    if r.returncode != 0:
        raise RuntimeError(f"ebook-convert {source} {target}: {r.stderr.decode(errors='replace')}")


def main(folder):
    folder.mkdir(parents=True, exist_ok=True)
    epubs = []
    for source in sorted(QUICK_START.glob("*.epub")):
        target = folder / ("quick-start-" + source.name)
        if not target.exists():
            shutil.copyfile(source, target)
        epubs.append(target)
    for key, book in make_epubs.BOOKS.items():
        epubs.append(book().write(folder))
    make_epubs.EXTRA_BOOKS["drawn"]().write(folder)
    with concurrent.futures.ThreadPoolExecutor() as pool:
        jobs = [pool.submit(convert, epub, epub.with_suffix(suffix))
                for epub in epubs for suffix in (".mobi", ".azw3")]
        for job in jobs:
            job.result()
    books = sorted(p for p in folder.iterdir() if p.suffix in (".epub", ".mobi", ".azw3"))
    print(f"{len(books)} books in {folder}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(pathlib.Path(sys.argv[1]))
