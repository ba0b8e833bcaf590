"""The README's recipe for GNU parallel across hosts, run as written with a
hosts file that names only this machine (":"), tavrel's ebook-convert being
the test double."""
import os
import pathlib
import shutil
import subprocess
import unittest

from support.outputs import OUTPUT_START
from support.program import BIN
from support.recipes import FAKE_EBOOK_CONVERT, write_recipe
from support.scratch import TempDirTest
from test_signals import CHILD_PATH

ROOT = pathlib.Path(__file__).resolve().parents[2]


def readme_recipe():
    """The shell block of the README that runs GNU parallel."""
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    blocks = readme.split("```sh\n")[1:]
    return next(b.split("```\n", 1)[0] for b in blocks if "parallel -0" in b)


@unittest.skipUnless(shutil.which("parallel"), "GNU parallel is not installed")
class ParallelRecipe(TempDirTest):
    def test_the_recipe_converts_every_book_and_leaves_nothing_else(self):
        home = self.tmp / "home"
        books = home / "Books"
        (books / "SF").mkdir(parents=True)
        for name in ("a.epub", "SF/b c.epub", "SF/d'e.epub"):
            write_recipe(books / name)
        (home / "hosts.txt").write_text(":\n")
        # tavrel as the recipe names it, over the test double.
        bin_dir = self.tmp / "bin"
        bin_dir.mkdir()
        wrapper = bin_dir / "tavrel"
        wrapper.write_text(f'#!/bin/sh\nexec "{BIN}" --ebook-convert "{FAKE_EBOOK_CONVERT}" "$@"\n')
        wrapper.chmod(0o755)
        tmpdir = self.tmp / "tmp"
        tmpdir.mkdir()
        result = subprocess.run(
            ["bash", "-euo", "pipefail", "-c", readme_recipe()], cwd=home, capture_output=True,
            timeout=300,
            env={"HOME": str(home), "PATH": f"{bin_dir}:{CHILD_PATH}", "TMPDIR": str(tmpdir),
                 "PARALLEL_HOME": str(self.tmp / "parallel")})
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        outputs = sorted(str(p.relative_to(books)) for p in books.rglob("*.html"))
        self.assertEqual(outputs, ["SF/b c.epub.html", "SF/d'e.epub.html", "a.epub.html"])
        for output in outputs:
            self.assertTrue((books / output).read_bytes().startswith(OUTPUT_START))
        self.assertEqual(os.listdir(tmpdir), [])


if __name__ == "__main__":
    unittest.main()
