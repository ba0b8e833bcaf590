"""How ebook-convert is started and waited for, through the real binary with
the test double: what reaches it as arguments and environment, and when the
program stops waiting for it."""
import json
import os
import signal
import subprocess
import time
import unittest

from support.program import BIN
from support.recipes import CHILD_PATH, FAKE_EBOOK_CONVERT, run_with_fake, write_recipe
from support.report import failure_report
from support.scratch import TempDirTest

# Far longer than any run here takes; a run that waits for it has hung.
HANG_BOUND = 60


class ChildProcess(TempDirTest):
    def kill_when_done(self, pid_file):
        """Ends, with the test, the process whose id the double wrote to
        `pid_file` (read now: the folder goes before the cleanups run)."""
        pid = int(pid_file.read_text())
        self.addCleanup(lambda: os.kill(pid, signal.SIGKILL))
        return pid

    def record(self):
        return json.loads((self.tmp / "record.json").read_text(encoding="utf-8"))

    def test_a_grandchild_holding_the_streams_does_not_hold_the_run(self):
        # The double exits at once but leaves "sleep" behind with its
        # standard output and error; everything printed before is kept.
        pid_file = self.tmp / "grandchild.pid"
        book = write_recipe(self.tmp / "book.epub", stdout="log line\n" * 5000, stderr="warning\n",
                            spawn=["sleep", "300"], spawn_pid_file=str(pid_file))
        started = time.monotonic()
        result = run_with_fake(str(book), "--text-fragments-polyfill", "none",
                               env={"TMPDIR": str(self.tmp)})
        grandchild = self.kill_when_done(pid_file)
        self.assertLess(time.monotonic() - started, HANG_BOUND)
        self.assertEqual(result.returncode, 0, result.stderr)
        document = (self.tmp / "book.epub.html").read_bytes()
        self.assertIn(b"\t\tlog line\n" * 5000, document)
        self.assertIn(b"calibre stderr output (lines: 2):\n\t\twarning\n", document)
        # The grandchild was left alone.
        os.kill(grandchild, 0)

    def test_names_that_look_like_options_reach_ebook_convert_as_paths(self):
        os.mkdir(self.tmp / "-x")
        for name in ("-h", "--list-recipes", "-"):
            with self.subTest(name):
                book = write_recipe(self.tmp / name, record=str(self.tmp / "record.json"))
                result = run_with_fake("--", name, cwd=self.tmp, env={"TMPDIR": "-x"})
                self.assertEqual(result.returncode, 0, result.stderr)
                argv = self.record()["argv"]
                self.assertEqual(argv[1], "./" + name)
                self.assertRegex(argv[2], r"^\./-x/tavrel-[A-Za-z0-9]{6}/book\.htmlz$")
                # Only the child's argument changes: the output sits beside
                # the name as given, and the temporary file is gone.
                self.assertTrue((self.tmp / (name + ".html")).exists())
                self.assertEqual(os.listdir(self.tmp / "-x"), [])
                book.unlink()

    def test_messages_show_a_dash_name_as_given(self):
        write_recipe(self.tmp / "-h", stderr="bad", exit=1)
        result = run_with_fake("--", "-h", cwd=self.tmp, env={"TMPDIR": str(self.tmp)})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, failure_report(
            "-h", "ebook-convert failed with exit status 1:\n\nbad"))

    def test_path_and_temporary_directories_pass_as_bytes(self):
        # One entry that is not UTF-8 must not cost the child its PATH: the
        # bare name is found in the directory after it.
        bin_dir = self.tmp / "bin"
        bin_dir.mkdir()
        os.symlink(FAKE_EBOOK_CONVERT, bin_dir / "ebook-convert")
        odd_tmp = os.fsencode(self.tmp) + b"/tmp-\xff"
        os.mkdir(odd_tmp)
        book = write_recipe(self.tmp / "book.epub", record=str(self.tmp / "record.json"))
        child_path = b"/nonexistent/\xff:" + os.fsencode(bin_dir) + b":" + os.fsencode(CHILD_PATH)
        env = {b"PATH": child_path, b"TMPDIR": odd_tmp, b"TMP": b"/var/tmp/\xfe"}
        result = subprocess.run([BIN, "--ebook-convert", "ebook-convert", str(book)], env=env,
                                capture_output=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stderr)
        environ = {os.fsencode(k): os.fsencode(v) for k, v in self.record()["environ"].items()}
        htmlz = os.fsencode(self.record()["argv"][2])
        self.assertTrue(htmlz.startswith(odd_tmp + b"/tavrel-"))
        # Calibre's temporary directory is in the conversion's private folder.
        self.assertEqual(environ, {b"TMP": b"/var/tmp/\xfe", b"PATH": child_path,
                                   b"TMPDIR": os.path.dirname(htmlz) + b"/calibre"})
        self.assertEqual(os.listdir(odd_tmp), [])

    def test_an_empty_tmpdir_counts_as_unset(self):
        book = write_recipe(self.tmp / "book.epub", record=str(self.tmp / "record.json"))
        result = run_with_fake(str(book), env={"TMPDIR": "", "TMP": str(self.tmp)})
        self.assertEqual(result.returncode, 0, result.stderr)
        record = self.record()
        self.assertEqual(os.path.dirname(os.path.dirname(record["argv"][2])), str(self.tmp))
        # Calibre's temporary directory is the private folder's, whatever ours.
        self.assertEqual(record["environ"]["TMPDIR"],
                         os.path.join(os.path.dirname(record["argv"][2]), "calibre"))


if __name__ == "__main__":
    unittest.main()
