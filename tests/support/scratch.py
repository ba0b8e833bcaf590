"""A scratch folder for each test."""
import pathlib
import tempfile
import unittest


class TempDirTest(unittest.TestCase):
    """A test with a folder of its own, self.tmp, removed with all it holds when the test
    ends. A subclass may name the folder's parent (the system's temporary directory by
    default) and the start of its name."""

    scratch_parent = None
    scratch_prefix = "tavrel-test-"

    def setUp(self):
        super().setUp()
        folder = tempfile.TemporaryDirectory(prefix=self.scratch_prefix, dir=self.scratch_parent)
        self.addCleanup(folder.cleanup)
        self.tmp = pathlib.Path(folder.name)
