"""What every end-to-end test needs: the binary under test and a scratch folder."""
import os
import pathlib
import subprocess
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
BIN = os.environ.get("TAVREL_BIN", str(HERE.parents[1] / "build" / "test" / "src" / "tavrel"))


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
