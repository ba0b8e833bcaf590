"""Signals through the real binary with the ebook-convert test double: an
interrupted run takes ebook-convert and the temporary HTMLZ with it and ends
by the signal; a standard error nobody reads changes nothing."""
import os
import pathlib
import shutil
import signal
import subprocess
import time
import unittest

from support.program import BIN
from support.recipes import CHILD_PATH, FAKE_EBOOK_CONVERT, FAKE_EBOOK_CONVERT_FILES, write_recipe
from support.report import failure_report
from support.scratch import TempDirTest
from support.zip_entries import book_members, deflated, write_zip

# Far longer than anything here takes; only a hang reaches it.
HANG_BOUND = 60


def alive(pid):
    """Whether `pid` is a process that has not ended (a zombie has)."""
    try:
        state = pathlib.Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state != "Z"


def wait_for(predicate, what):
    deadline = time.monotonic() + HANG_BOUND
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def state(pid):
    """The one-letter state of /proc/PID/stat ("T" when stopped), or None."""
    try:
        return pathlib.Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


INTERRUPTIONS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGALRM,
                 signal.SIGUSR1, signal.SIGUSR2)


def default_signals():
    # Whoever runs the tests may have started them with these ignored
    # (a background job, nohup); the program keeps an ignored signal ignored.
    for sig in INTERRUPTIONS + (signal.SIGTSTP,):
        signal.signal(sig, signal.SIG_DFL)


def own_group():
    """A job of its own, as a shell starts one: `kill -9 %1` reaches this group."""
    default_signals()
    os.setpgid(0, 0)


class Interruption(TempDirTest):
    def setUp(self):
        super().setUp()
        self.tmpdir = self.tmp / "tmp"
        self.tmpdir.mkdir()
        self.pids = []
        self.addCleanup(self.kill_leftovers)

    def kill_leftovers(self):
        for pid in self.pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def start(self, *options, preexec_fn=default_signals, **recipe):
        """Starts a run whose ebook-convert writes the HTMLZ and then sleeps;
        returns the process once ebook-convert and its grandchild are up."""
        self.converter_pid = self.tmp / "converter.pid"
        self.grandchild_pid = self.tmp / "grandchild.pid"
        for old in (self.converter_pid, self.grandchild_pid):
            if old.exists():
                old.unlink()
        book = write_recipe(self.tmp / "book.epub", pid_file=str(self.converter_pid),
                            spawn=["sleep", "300"], spawn_pid_file=str(self.grandchild_pid),
                            **({"sleep": 300} | recipe))
        process = subprocess.Popen(
            [BIN, "--ebook-convert", FAKE_EBOOK_CONVERT, *options, str(book)],
            env={"PATH": CHILD_PATH, "TMPDIR": str(self.tmpdir)}, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        self.addCleanup(process.communicate)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        wait_for(lambda: self.converter_pid.exists() or process.poll() is not None, "ebook-convert")
        if self.converter_pid.exists():
            self.pids += [int(self.converter_pid.read_text()), int(self.grandchild_pid.read_text())]
        return process

    def leftovers(self):
        return sorted(p.name for p in self.tmpdir.iterdir())

    def test_a_signal_ends_ebook_convert_and_removes_the_temporary_htmlz(self):
        for sig in INTERRUPTIONS:
            with self.subTest(signal.Signals(sig).name):
                process = self.start()
                self.assertEqual(len(self.leftovers()), 1)
                converter, grandchild = self.pids[-2:]
                process.send_signal(sig)
                process.wait(timeout=HANG_BOUND)
                # A shell shows 128 + the signal's number: 130, 143, 129.
                self.assertEqual(process.returncode, -sig)
                self.assertFalse(alive(converter))
                wait_for(lambda: not alive(grandchild), "the grandchild to end")
                self.assertEqual(self.leftovers(), [])
                self.assertFalse((self.tmp / "book.epub.html").exists())

    def test_a_killed_run_takes_ebook_convert_and_its_children_along(self):
        ways = {
            "SIGKILL of tavrel alone": lambda p: os.kill(p.pid, signal.SIGKILL),
            "SIGKILL of its job (kill -9 %1)": lambda p: os.killpg(p.pid, signal.SIGKILL),
        }
        for name, kill in ways.items():
            with self.subTest(name):
                process = self.start(preexec_fn=own_group)
                converter, grandchild = self.pids[-2:]
                kill(process)
                process.wait(timeout=HANG_BOUND)
                self.assertEqual(process.returncode, -signal.SIGKILL)
                wait_for(lambda: not alive(converter) and not alive(grandchild),
                         "ebook-convert and its child to end")
                # What an interruption would have removed is gone too.
                wait_for(lambda: self.leftovers() == [], "the temporary HTMLZ to go")

    def test_a_run_killed_while_it_writes_the_output_leaves_nothing_behind(self):
        # The out-of-memory killer strikes while the output is written, when memory peaks. The
        # run is stopped as soon as its hidden output appears and killed there; a run that
        # finished first is tried again.
        out = self.tmp / "out"
        out.mkdir()
        image = os.urandom(24 << 20)
        book = write_recipe(self.tmp / "book.epub", members={
            "index.html": '<html><head></head><body><img src="a.png"/></body></html>',
            "style.css": "", "metadata.opf": "<package/>", "a.png": b"\x89PNG\r\n\x1a\n" + image})
        for attempt in range(10):
            process = subprocess.Popen(
                [BIN, "--ebook-convert", FAKE_EBOOK_CONVERT, "-f", "-o", str(out / "book.html"),
                 str(book)],
                env={"PATH": CHILD_PATH, "TMPDIR": str(self.tmpdir)}, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, preexec_fn=default_signals)
            self.addCleanup(lambda p=process: p.poll() is None and p.kill())
            while process.poll() is None and not any(
                    name.startswith(".book.html.tavrel-") for name in os.listdir(out)):
                pass
            if process.poll() is not None:
                continue
            process.send_signal(signal.SIGSTOP)
            if not any(name.startswith(".book.html.tavrel-") for name in os.listdir(out)):
                process.kill()
                process.wait(timeout=HANG_BOUND)
                continue
            process.kill()
            self.assertEqual(process.wait(timeout=HANG_BOUND), -signal.SIGKILL)
            wait_for(lambda: os.listdir(out) in ([], ["book.html"]) and self.leftovers() == [],
                     "the unfinished output and the private folder to go")
            self.assertEqual(os.listdir(out), [])
            return
        self.skipTest("every run finished before it could be stopped")

    def test_a_timeout_that_kills_takes_ebook_convert_along(self):
        self.converter_pid = self.tmp / "converter.pid"
        book = write_recipe(self.tmp / "book.epub", pid_file=str(self.converter_pid), sleep=300)
        result = subprocess.run(
            ["timeout", "-s", "KILL", "2", BIN, "--ebook-convert", FAKE_EBOOK_CONVERT, str(book)],
            env={"PATH": CHILD_PATH, "TMPDIR": str(self.tmpdir)}, capture_output=True,
            preexec_fn=default_signals, timeout=HANG_BOUND)
        # timeout's own group gets the signal as well, timeout among them.
        self.assertIn(result.returncode, (128 + signal.SIGKILL, -signal.SIGKILL), result.stderr)
        converter = int(self.converter_pid.read_text())
        self.pids.append(converter)
        wait_for(lambda: not alive(converter), "ebook-convert to end")

    def test_ctrl_z_stops_ebook_convert_too_and_fg_goes_on(self):
        process = self.start(preexec_fn=own_group)
        converter, grandchild = self.pids[-2:]
        process.send_signal(signal.SIGTSTP)
        wait_for(lambda: state(process.pid) == "T", "tavrel to stop")
        wait_for(lambda: state(converter) == "T" and state(grandchild) == "T",
                 "ebook-convert and its child to stop")
        process.send_signal(signal.SIGCONT)
        wait_for(lambda: state(converter) not in ("T", None) and state(process.pid) != "T",
                 "ebook-convert to go on")
        self.assertNotEqual(state(grandchild), "T")
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=HANG_BOUND)
        self.assertEqual(process.returncode, -signal.SIGTERM)
        self.assertEqual(self.leftovers(), [])

    def test_a_kept_temporary_htmlz_stays_after_a_signal(self):
        process = self.start("--keep-temporary-htmlz")
        converter = self.pids[-2]
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=HANG_BOUND)
        self.assertEqual(process.returncode, -signal.SIGTERM)
        self.assertFalse(alive(converter))
        left = self.leftovers()
        self.assertEqual(len(left), 1, left)
        self.assertRegex(left[0], r"^tavrel-[A-Za-z0-9]{6}$")
        # With Calibre's own temporary directory beside it, as Calibre left it.
        self.assertEqual(sorted(os.listdir(self.tmpdir / left[0])), ["book.htmlz", "calibre"])

    def test_a_signal_as_ebook_convert_ends_still_removes_the_temporary_htmlz(self):
        process = self.start(kill_parent="TERM", sleep=0)
        process.wait(timeout=HANG_BOUND)
        self.assertEqual(process.returncode, -signal.SIGTERM)
        self.assertEqual(self.leftovers(), [])
        self.assertFalse((self.tmp / "book.epub.html").exists())

    def test_a_signal_ignored_at_start_stays_ignored(self):
        def ignore_hangup():
            default_signals()
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        process = self.start(preexec_fn=ignore_hangup, sleep=1)
        process.send_signal(signal.SIGHUP)
        process.wait(timeout=HANG_BOUND)
        self.assertEqual(process.returncode, 0, process.stderr.read())
        self.assertTrue((self.tmp / "book.epub.html").exists())
        self.assertEqual(self.leftovers(), [])


class FileSizeLimit(TempDirTest):
    """A file size limit (ulimit -f) is a write error like any other."""

    def test_an_output_past_the_limit_fails_and_leaves_nothing(self):
        import resource
        limit = 256 << 10

        def limited():
            default_signals()
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        temp = self.tmp / "tmp"
        temp.mkdir()
        old = self.tmp / "book.epub.html"
        old.write_bytes(b"old output")
        book = write_recipe(self.tmp / "book.epub", members={
            "index.html": "<html><head></head><body>" + "<p>text</p>\n" * 60000 + "</body></html>",
            "style.css": "", "metadata.opf": "<package/>"})
        result = subprocess.run([BIN, "--ebook-convert", FAKE_EBOOK_CONVERT, "-f", str(book)],
                                env={"PATH": CHILD_PATH, "TMPDIR": str(temp)}, capture_output=True,
                                preexec_fn=limited, timeout=HANG_BOUND)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr, failure_report(book, "File too large (os error 27)"))
        self.assertEqual(old.read_bytes(), b"old output")
        self.assertEqual(sorted(p.name for p in self.tmp.iterdir()),
                         ["book.epub", "book.epub.html", "tmp"])
        self.assertEqual(list(temp.iterdir()), [])


    def run_past_the_limit(self, output, as_nobody=False):
        """Converts a book of some 700 KiB of output with -f into `output`
        under a file size limit of 256 KiB; returns the run and the book."""
        import resource
        limit = 256 << 10
        drop = as_nobody and os.geteuid() == 0

        def limited():
            default_signals()
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            if drop:
                os.setgid(65534)
                os.setuid(65534)
        temp = self.tmp / "tmp"
        temp.mkdir()
        book = write_recipe(self.tmp / "book.epub", members={
            "index.html": "<html><head></head><body>" + "<p>text</p>\n" * 60000 + "</body></html>",
            "style.css": "", "metadata.opf": "<package/>"})
        program, converter, path = BIN, FAKE_EBOOK_CONVERT, CHILD_PATH
        if drop:
            os.chmod(self.tmp, 0o755)
            os.chmod(temp, 0o777)
            os.chmod(book, 0o644)
            # The checkout may lie where nobody may look (a root's home): the
            # program and the converter run from copies the user can reach.
            tools = self.tmp / "tools"
            tools.mkdir(mode=0o755)
            for source in (BIN, *FAKE_EBOOK_CONVERT_FILES):
                shutil.copy(source, tools)
            program = str(tools / os.path.basename(BIN))
            converter = str(tools / os.path.basename(FAKE_EBOOK_CONVERT))
            path = "/usr/bin:/bin"
        result = subprocess.run([program, "--ebook-convert", converter, "-f", "-o",
                                 str(output), str(book)],
                                env={"PATH": path, "TMPDIR": str(temp)}, capture_output=True,
                                preexec_fn=limited, timeout=HANG_BOUND)
        self.assertEqual(list(temp.iterdir()), [])
        return result, book

    def test_a_hard_linked_output_is_replaced_and_every_name_keeps_the_old_one_whole(self):
        # Written in place, its names were left with the first 256 KiB of the
        # new document.
        old = self.tmp / "book.epub.html"
        old.write_bytes(b"old output")
        os.link(old, self.tmp / "other name")
        result, book = self.run_past_the_limit(old)
        self.assertEqual(result.stderr, failure_report(book, "File too large (os error 27)"))
        self.assertEqual(old.read_bytes(), b"old output")
        self.assertEqual((self.tmp / "other name").read_bytes(), b"old output")
        self.assertEqual(sorted(p.name for p in self.tmp.iterdir()),
                         ["book.epub", "book.epub.html", "other name", "tmp"])

    def test_an_output_that_no_rename_can_replace_keeps_its_old_content(self):
        # In a folder closed to the user, the output is written over in place,
        # and only once the new one is finished.
        closed = self.tmp / "closed"
        closed.mkdir()
        old = closed / "book.epub.html"
        old.write_bytes(b"old output")
        os.chmod(old, 0o666)
        os.chmod(closed, 0o555)
        try:
            result, book = self.run_past_the_limit(old, as_nobody=True)
        finally:
            os.chmod(closed, 0o755)
        self.assertEqual(result.stderr, failure_report(book, "File too large (os error 27)"))
        self.assertEqual(old.read_bytes(), b"old output")
        self.assertEqual(os.listdir(closed), ["book.epub.html"])


class InterruptedWrite(TempDirTest):
    """A signal while the output is being written leaves the old output as it
    was and no unfinished file beside it."""

    def test_a_signal_during_the_write_removes_the_unfinished_file(self):
        size = 400 << 20  # a write that lasts long enough to be caught at it
        image = deflated("images/a.png", (b"\0" * (1 << 20) for _ in range(size >> 20)), size)
        htmlz_path = self.tmp / "book.htmlz"
        write_zip(htmlz_path, book_members(b'<img src="images/a.png">') + [image])
        book = write_recipe(self.tmp / "book.epub", htmlz=str(htmlz_path))
        output = self.tmp / "book.epub.html"
        output.write_bytes(b"the old output")
        process = subprocess.Popen([BIN, "--ebook-convert", FAKE_EBOOK_CONVERT, "-f", str(book)],
                                   env={"PATH": CHILD_PATH, "TMPDIR": str(self.tmp)},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   preexec_fn=default_signals)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        unfinished = lambda: list(self.tmp.glob(".book.epub.html.tavrel-*"))
        deadline = time.monotonic() + HANG_BOUND
        while not unfinished() and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.002)
        if process.poll() is not None:
            self.skipTest("the write ended before it could be interrupted")
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=HANG_BOUND)
        process.stderr.close()
        self.assertEqual(process.returncode, -signal.SIGTERM)
        self.assertEqual(unfinished(), [])
        self.assertEqual(output.read_bytes(), b"the old output")
        self.assertEqual(list(self.tmp.glob("tavrel-*.htmlz")), [])


class ClosedStandardError(TempDirTest):
    def run_with_closed_stderr(self, recipe):
        """Runs with standard error a pipe whose reader has gone, logging at debug level."""
        book = write_recipe(self.tmp / "book.epub", **recipe)
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = subprocess.run(
                [BIN, "--ebook-convert", FAKE_EBOOK_CONVERT, str(book)], stdout=subprocess.PIPE,
                stderr=write_end, timeout=600,
                env={"PATH": CHILD_PATH, "TMPDIR": str(self.tmp), "TAVREL_LOG": "debug"})
        finally:
            os.close(write_end)
        return result.returncode

    def test_a_successful_run_still_writes_its_output(self):
        self.assertEqual(self.run_with_closed_stderr({}), 0)
        self.assertTrue((self.tmp / "book.epub.html").exists())
        self.assertEqual([p.name for p in self.tmp.glob("tavrel-*")], [])

    def test_a_failed_run_still_exits_with_1(self):
        self.assertEqual(self.run_with_closed_stderr({"stderr": "bad", "exit": 1}), 1)


if __name__ == "__main__":
    unittest.main()
