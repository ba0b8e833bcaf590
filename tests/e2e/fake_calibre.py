"""A Calibre installation of its own for the tests of the warm Calibre: the launch scripts
ebook-convert and calibre-debug as Calibre writes them (the same text but for the entry each
imports, the library folder theirs), over a calibre package of a few modules whose
conversion entry is fake_ebook_convert.main and whose calibre-debug runs `-c CODE` as
Calibre's does (exec inside its main, Calibre's temporary folder made as the package loads).
Each start of calibre-debug adds a line to `started` beside the folders."""
import pathlib
import sys
import textwrap

from support.recipes import FAKE_EBOOK_CONVERT

# Where the conversion's entry finds the test double.
DOUBLE_FOLDER = pathlib.Path(FAKE_EBOOK_CONVERT).parent

# Calibre's own launch script (calibre 6.13 as Debian ships it), with the
# interpreter and the library folder of the test.
LAUNCHER = '''#!{python}

"""
This is the standard runscript for all of calibre's tools.
Do not modify it unless you know what you are doing.
"""

import sys, os

path = os.environ.get('CALIBRE_PYTHON_PATH', '{lib}')
if path not in sys.path:
    sys.path.insert(0, path)

sys.resources_location = os.environ.get('CALIBRE_RESOURCES_PATH', '{lib}')
sys.extensions_location = os.environ.get('CALIBRE_EXTENSIONS_PATH', '{lib}')
sys.executables_location = os.environ.get('CALIBRE_EXECUTABLES_PATH', '{bin}')
sys.system_plugins_location = None


from {entry} import main
sys.exit(main())
'''

MODULES = {
    "calibre/__init__.py": """
        from calibre.ptempfile import base_dir
        base_dir()
    """,
    "calibre/ptempfile.py": """
        import atexit, shutil, tempfile
        _base_dir = None

        def remove_dir(path):
            shutil.rmtree(path, ignore_errors=True)

        def base_dir():
            global _base_dir
            if _base_dir is None:
                _base_dir = tempfile.mkdtemp(prefix="calibre_fake_tmp_")
                atexit.register(remove_dir, _base_dir)
            return _base_dir
    """,
    "calibre/debug.py": """
        import os, sys

        def main(args=sys.argv):
            with open(os.path.join(os.path.dirname(__file__), "..", "..", "started"), "a") as f:
                f.write("%d\\n" % os.getpid())
            command = args[args.index("-c") + 1]
            sys.argv = [args[0]]
            exec(command)
    """,
    "calibre/customize/__init__.py": "",
    "calibre/customize/ui.py": """
        def initialized_plugins():
            return []
    """,
    "calibre/ebooks/__init__.py": "",
    "calibre/ebooks/conversion/__init__.py": "",
    "calibre/ebooks/conversion/cli.py": """
        import sys
        sys.path.insert(1, {double_folder!r})
        import fake_ebook_convert

        def main(args={default}):
            return fake_ebook_convert.main(args)
    """,
}


def make_fake_calibre(folder, entry_reads_argv=True):
    """Writes the installation into `folder`; returns the path of its ebook-convert. With
    `entry_reads_argv` false the conversion's entry takes a copy of sys.argv made as it loads,
    as a Calibre that the warm Calibre cannot serve."""
    folder = pathlib.Path(folder)
    lib, bin_ = folder / "lib", folder / "bin"
    for name, text in MODULES.items():
        path = lib / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text).format(
            double_folder=str(DOUBLE_FOLDER), default="sys.argv" if entry_reads_argv else "list(sys.argv)"))
    bin_.mkdir(parents=True, exist_ok=True)
    for name, entry in (("ebook-convert", "calibre.ebooks.conversion.cli"),
                        ("calibre-debug", "calibre.debug")):
        path = bin_ / name
        path.write_text(LAUNCHER.format(python=sys.executable, lib=lib, bin=bin_, entry=entry))
        path.chmod(0o755)
    return bin_ / "ebook-convert"


def servers_started(folder):
    """How many times calibre-debug has started."""
    path = pathlib.Path(folder) / "started"
    return len(path.read_text().split()) if path.exists() else 0
