"""The ebook-convert test double (fake_ebook_convert.py, beside this file): where it is, the
"books" it acts on (a JSON recipe, alone or in a ZIP input book), and running tavrel with it."""
import base64
import json
import os
import pathlib
import sys
import warnings
import zipfile

from support.program import run_tavrel

FAKE_EBOOK_CONVERT = str(pathlib.Path(__file__).resolve().parent / "fake_ebook_convert.py")
# The double and the module it imports from beside itself: what a test copies to run it
# from elsewhere.
FAKE_EBOOK_CONVERT_FILES = (FAKE_EBOOK_CONVERT,
                            str(pathlib.Path(FAKE_EBOOK_CONVERT).with_name("htmlz.py")))
# The PATH of a child: the real interpreter's directory first, so that the double's
# "#!/usr/bin/env python3" finds this same python3 and no launcher that adds variables.
CHILD_PATH = os.path.dirname(os.path.realpath(sys.executable)) + ":/usr/bin:/bin"


def write_recipe(path, members=None, stdout="", stderr="", **more):
    """Writes the JSON "book" that fake_ebook_convert.py acts on; `members`
    maps member names to text or bytes."""
    book = dict(more)
    if members is not None:
        book["members"] = {
            name: ({"base64": base64.b64encode(v).decode()} if isinstance(v, bytes) else v)
            for name, v in members.items()
        }
    book["stdout"] = stdout
    book["stderr"] = stderr
    pathlib.Path(path).write_text(json.dumps(book, indent=1, sort_keys=True), encoding="utf-8")
    return path


def write_recipe_book(path, book_members, members=None, **more):
    """A ZIP "input book" holding `book_members` (name: bytes or text, or a
    list of (name, content) pairs, where a name may come twice) and, in its
    member tavrel-recipe.json, the recipe of write_recipe."""
    recipe = write_recipe(pathlib.Path(str(path) + ".json"), members, **more)
    pairs = book_members.items() if isinstance(book_members, dict) else book_members
    with zipfile.ZipFile(path, "w") as archive, warnings.catch_warnings():
        warnings.simplefilter("ignore")  # a name written twice, on purpose
        for name, content in pairs:
            archive.writestr(name, content)
        archive.writestr("tavrel-recipe.json", recipe.read_bytes())
    recipe.unlink()
    return path


def run_with_fake(*args, env=None, cwd=None):
    """run_tavrel with the ebook-convert test double, with CHILD_PATH."""
    full_env = {"PATH": CHILD_PATH}
    if env:
        full_env.update(env)
    return run_tavrel("--ebook-convert", FAKE_EBOOK_CONVERT, *args, env=full_env, cwd=cwd)
