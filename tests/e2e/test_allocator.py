"""mimalloc replaces malloc for the whole process, not only for our own code."""
import os
import re
import unittest

from support.program import run_tavrel


@unittest.skipIf(os.environ.get("TAVREL_SANITIZED"), "sanitizers bring their own allocator")
class Allocator(unittest.TestCase):
    def test_every_malloc_binds_to_mimalloc(self):
        r = run_tavrel("-V", env={"LD_DEBUG": "bindings"})
        bindings = re.findall(rb"to (\S+) \[\d+\]: normal symbol `malloc'", r.stderr)
        self.assertTrue(bindings, "the dynamic loader reported no binding of malloc")
        for library in bindings:
            self.assertIn(b"libmimalloc", library)


if __name__ == "__main__":
    unittest.main()
