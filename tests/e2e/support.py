"""What every end-to-end test needs: the binary under test and a scratch folder."""
import os
import pathlib
import re
import subprocess
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
BIN = os.environ.get("TAVREL_BIN", str(HERE.parents[1] / "build" / "test" / "src" / "tavrel"))


def _project_version():
    """The version in project() of the top CMakeLists.txt, which the build gives the program."""
    text = (HERE.parents[1] / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"^project\(tavrel VERSION (\S+)", text, re.M).group(1)


VERSION = _project_version()
# How every output file begins: the signature that screening refuses, the
# <html> start tag with the book's language and direction where they are
# known, the charset declaration, the version and the end of its line.
def output_start(lang=None, direction=None):
    attributes = (f' lang="{lang}"' if lang else "") + (f' dir="{direction}"' if direction else "")
    return (f'<!DOCTYPE html>\n<html{attributes}><head><meta charset="utf-8"><!--\n'
            f"\tebook converted to HTML with tavrel {VERSION}\n").encode()


OUTPUT_START = output_start()
# The same, for any language and direction.
OUTPUT_START_PATTERN = re.compile(
    rb'<!DOCTYPE html>\n<html(?: lang="[A-Za-z0-9-]+")?(?: dir="(?:ltr|rtl)")?><head>'
    rb'<meta charset="utf-8"><!--\n\tebook converted to HTML with tavrel '
    + re.escape(VERSION.encode()) + rb"\n")


def run_tavrel(*args, env=None, cwd=None):
    """Runs the binary; returns the CompletedProcess with bytes stdout/stderr."""
    full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if env:
        full_env.update(env)
    return subprocess.run([BIN, *map(os.fsencode, args)], capture_output=True, env=full_env,
                          cwd=cwd, timeout=600)


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="tavrel-e2e-")
        self.tmp = pathlib.Path(self._tmp.name)

    def tearDown(self):
        self._tmp.cleanup()


# Helpers for the whole-document tests (appended; older tests keep their own).
import base64  # noqa: E402
import json  # noqa: E402
import sys  # noqa: E402

FAKE_EBOOK_CONVERT = str(HERE / "fake_ebook_convert.py")
FIXTURES = HERE.parent / "fixtures" / "e2e"


def quoted(path):
    """A path as the failure report shows it (no control characters expected)."""
    text = os.fsdecode(path)
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("'", "\\'") + '"'


def failure_report(ebook_path, *causes):
    """The report for a failed conversion: "Error: failed to convert input file
    PATH", then the causes, numbered when there are several, each continuation
    line of a cause indented under its first."""
    lines = ["Error: failed to convert input file " + quoted(ebook_path)]
    if causes:
        lines += ["", "Caused by:"]
        single = len(causes) == 1
        for i, cause in enumerate(causes):
            first, *rest = cause.split("\n")
            lines.append(("    " if single else "%5d: " % i) + first)
            lines += [("    " if single else "       ") + line for line in rest]
    return ("\n".join(lines) + "\n").encode()


def usage_error(message):
    """A usage error's whole text on standard error."""
    return (f"error: {message}\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\n"
            "For more information, try '--help'.\n")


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
    import warnings
    import zipfile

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
    """run_tavrel with the ebook-convert test double; the interpreter's own
    directory leads the child's PATH so the double finds the same python3."""
    full_env = {"PATH": os.path.dirname(os.path.realpath(sys.executable)) + ":/usr/bin:/bin"}
    if env:
        full_env.update(env)
    return run_tavrel("--ebook-convert", FAKE_EBOOK_CONVERT, *args, env=full_env, cwd=cwd)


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
