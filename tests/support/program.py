"""The binary under test, its version, and running it with nothing of the caller's
environment but PATH."""
import os
import pathlib
import re
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The program that ./test builds, unless the caller names another (CTest does).
BIN = os.environ.get("TAVREL_BIN", str(ROOT / "build" / "test" / "src" / "tavrel"))


def _project_version():
    """The version in project() of the top CMakeLists.txt, which the build gives the program."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"^project\(tavrel VERSION (\S+)", text, re.M).group(1)


VERSION = _project_version()


def run_tavrel(*args, env=None, cwd=None):
    """Runs the binary; returns the CompletedProcess with bytes stdout/stderr."""
    full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if env:
        full_env.update(env)
    return subprocess.run([BIN, *map(os.fsencode, args)], capture_output=True, env=full_env,
                          cwd=cwd, timeout=600)
