"""The warm Calibre of a run of several books, through the real binary: each book converted
in a copy of one Calibre loaded once for the run, exactly as a separate ebook-convert would
convert it (arguments, environment, working directory, standard streams, exit status,
reports, interruption, the temporary folders), and each book in an ebook-convert of its own
where the warm Calibre cannot serve. The Calibre is a small installation of the test's own
(fake_calibre.py) over the ebook-convert test double, and the real one where it is
installed; the books of a run start largest first."""
import html.parser
import json
import os
import re
import pathlib
import shutil
import signal
import subprocess
import unittest

from fake_calibre import make_fake_calibre, servers_started
from support.program import BIN, run_tavrel
from support.recipes import FAKE_EBOOK_CONVERT, write_recipe
from support.scratch import TempDirTest
from test_signals import CHILD_PATH, HANG_BOUND, alive, default_signals, own_group, wait_for

WARM_NOT_USED = b"warm Calibre not used"


class FakeCalibre(TempDirTest):
    def setUp(self):
        super().setUp()
        self.calibre = self.tmp / "calibre"
        self.ebook_convert = make_fake_calibre(self.calibre)
        self.tmpdir = self.tmp / "tmp"
        self.tmpdir.mkdir()
        self.books = self.tmp / "Books"
        self.books.mkdir()

    def book(self, name, **recipe):
        return write_recipe(self.books / name, **recipe)

    def run_tavrel(self, *args, ebook_convert=None, env=None, cwd=None):
        return run_tavrel("--ebook-convert", ebook_convert or self.ebook_convert, *map(str, args),
                          env={"PATH": CHILD_PATH, "TMPDIR": str(self.tmpdir), **(env or {})},
                          cwd=cwd)

    def outputs(self, folder):
        return {p.name: p.read_bytes() for p in sorted(pathlib.Path(folder).iterdir())}

    def leftovers(self):
        return sorted(p.name for p in self.tmpdir.iterdir())


class WarmAsSeparate(FakeCalibre):
    def test_each_book_is_converted_as_its_own_ebook_convert_would_convert_it(self):
        for name in ("a.epub", "b.mobi", "-c.azw3", "d e.epub"):
            self.book(name, stdout="1% Converting input to HTML...\nHTMLZ output written\n",
                      stderr="a warning\n", record=str(self.tmp / f"{name}.json"))
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                runs = {}
                for mode in ("warm", "separate"):
                    out = self.tmp / f"out-{mode}-{jobs}"
                    before = servers_started(self.calibre)
                    extra = ["--no-warm-calibre"] if mode == "separate" else []
                    # Relative paths, so that the working directory matters.
                    result = self.run_tavrel("Books", "-o", f"{out}/", "-j", jobs, *extra, cwd=self.tmp)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    records = {}
                    for record in sorted(self.tmp.glob("*.json")):
                        # The conversion's private folder has a random name. What the
                        # process was started with (/proc/self/environ) is the first
                        # book's in a copy: what it sees is its own.
                        seen = json.loads(re.sub(r"tavrel-[A-Za-z0-9]{6}", "tavrel-X",
                                                 record.read_text()))
                        del seen["environ"]
                        records[record.name] = seen
                        record.unlink()
                    runs[mode] = (result.stdout, result.stderr, self.outputs(out), records,
                                  servers_started(self.calibre) - before)
                    self.assertEqual(self.leftovers(), [])
                self.assertEqual(runs["warm"][:4], runs["separate"][:4])
                self.assertEqual((runs["warm"][4], runs["separate"][4]), (1, 0))
                seen = runs["warm"][3]["a.epub.json"]
                self.assertEqual(seen["argv"][:2], [str(self.ebook_convert), "Books/a.epub"])
                self.assertEqual((seen["cwd"], seen["stdin"]), (str(self.tmp), "/dev/null"))
                self.assertEqual(set(seen["os_environ"]), {"PATH", "TMPDIR", "LC_CTYPE"})
                self.assertTrue(seen["os_environ"]["TMPDIR"].startswith(str(self.tmpdir) + "/"))

    def test_a_failure_is_reported_as_its_own_ebook_convert_would_report_it(self):
        self.book("a.epub")
        self.book("exits.epub", exit=3, stderr="no good\n")
        self.book("raises.epub", stdout="1% Converting input to HTML...\n", **{"raise": "boom"})
        self.book("killed.epub", signal="KILL")
        self.book("not a zip.epub", exit=1,
                  stderr="Traceback (most recent call last):\nValueError: Not a ZIP file\n")
        runs, reports = {}, {}
        for mode, extra in (("warm", []), ("separate", ["--no-warm-calibre"])):
            out = self.tmp / f"out-{mode}"
            result = self.run_tavrel(self.books, "-o", f"{out}/", "-j", "1", *extra)
            left = self.leftovers()
            for name in left:
                shutil.rmtree(self.tmpdir / name)
            # The summary names the failure log in the output folder.
            runs[mode] = (result.returncode, result.stdout,
                          result.stderr.replace(str(out).encode(), b"OUT"), self.outputs(out),
                          [name[:17] for name in left])
        self.assertEqual(runs["warm"], runs["separate"])
        returncode, _, stderr, outputs, left = runs["warm"]
        # Calibre's folder of the one killed goes with the conversion's own.
        self.assertEqual((returncode, list(outputs), left),
                         (1, ["a.epub.html", "tavrel-failures.log"], []))
        # The traceback starts at the ebook-convert script, as Python's own report does.
        self.assertIn(("Traceback (most recent call last):\n      File \"" + str(self.ebook_convert)
                       + "\", line 21, in <module>\n        sys.exit(main())\n").encode(), stderr)
        self.assertIn(b"RuntimeError: boom\n", stderr)
        self.assertIn(b"ebook-convert was killed by signal SIGKILL (9)", stderr)
        self.assertIn(b"the file is not the ZIP archive that its extension .epub says", stderr)

    def test_books_start_largest_first_and_the_summary_keeps_the_order_given(self):
        log = self.tmp / "log"
        sizes = {"a.epub": 10, "b.epub": 3000, "c.epub": 100, "d.epub": 2000}
        for name, size in sizes.items():
            failing = {"exit": 2, "stderr": f"{name} failed\n"} if name in ("a.epub",
                                                                           "d.epub") else {}
            self.book(name, append=str(log), padding="x" * size, **failing)
        result = self.run_tavrel(self.books, "-j", "1")
        self.assertEqual(result.returncode, 1)
        started = [pathlib.Path(line).name for line in log.read_text().split()]
        self.assertEqual(started, ["b.epub", "d.epub", "c.epub", "a.epub"])
        reports = result.stderr.decode()
        self.assertLess(reports.index("d.epub failed"), reports.index("a.epub failed"))
        self.assertTrue(reports.endswith(
            f'converted 2 of 4 books; 2 failed: "{self.books}/a.epub", "{self.books}/d.epub"\n'),
            reports)


class WarmFallsBack(FakeCalibre):
    def test_a_calibre_it_cannot_serve_converts_each_book_in_an_ebook_convert_of_its_own(self):
        other = self.tmp / "other"
        cases = {
            "the entry does not read sys.argv": make_fake_calibre(other, entry_reads_argv=False),
            "the test double, with no calibre-debug beside it": pathlib.Path(FAKE_EBOOK_CONVERT),
            "no --no-warm-calibre but one book": None,
        }
        for name, ebook_convert in cases.items():
            with self.subTest(name):
                shutil.rmtree(self.books)
                self.books.mkdir()
                self.book("a.epub", record=str(self.tmp / "a.json"))
                if ebook_convert is not None:
                    self.book("b.epub")
                out = self.tmp / "out"
                shutil.rmtree(out, ignore_errors=True)
                result = self.run_tavrel(self.books, "-o", f"{out}/", "-j", "1",
                                         ebook_convert=ebook_convert or self.ebook_convert,
                                         env={"TAVREL_LOG": "debug"})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(len(self.outputs(out)), 1 if ebook_convert is None else 2)
                self.assertIn('"argv": ["' + str(ebook_convert or self.ebook_convert),
                              (self.tmp / "a.json").read_text())
                if ebook_convert is not None:
                    self.assertIn(WARM_NOT_USED, result.stderr)
                self.assertEqual(self.leftovers(), [])
        self.assertEqual(servers_started(self.calibre), 0)


class WarmInterruption(FakeCalibre):
    def setUp(self):
        super().setUp()
        self.pids = []
        self.addCleanup(self.kill_leftovers)

    def kill_leftovers(self):
        for pid in self.pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def start(self, preexec_fn=default_signals):
        pid_files = []
        for old in self.tmp.glob("*.pid"):
            old.unlink()
        for i in range(2):
            pid_file = self.tmp / f"{i}.pid"
            pid_files.append(pid_file)
            self.book(f"{i}.epub", pid_file=str(pid_file), spawn=["sleep", "300"],
                      spawn_pid_file=str(self.tmp / f"{i}.child.pid"), sleep=300)
        process = subprocess.Popen(
            [BIN, "--ebook-convert", str(self.ebook_convert), "-j", "2", str(self.books)],
            env={"PATH": CHILD_PATH, "TMPDIR": str(self.tmpdir)}, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.addCleanup(process.communicate)
        wait_for(lambda: all(p.exists() for p in pid_files) or process.poll() is not None,
                 "two conversions")
        converters = [int(p.read_text()) for p in pid_files]
        children = [int((self.tmp / f"{i}.child.pid").read_text()) for i in range(2)]
        servers = [int(pid) for pid in (self.calibre / "started").read_text().split()]
        self.pids += converters + children + servers
        return process, converters, children, servers

    def test_a_conversion_is_a_child_of_tavrel_in_a_group_of_its_own(self):
        process, converters, _, servers = self.start()
        for pid in converters:
            stat = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            parent, group = int(stat[1]), int(stat[2])
            self.assertEqual((parent, group), (process.pid, pid))
        self.assertEqual(len(servers), 1)
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=HANG_BOUND)

    def test_an_interruption_ends_the_conversions_and_the_warm_calibre(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(sig).name):
                process, converters, children, servers = self.start()
                process.send_signal(sig)
                _, stderr = process.communicate(timeout=HANG_BOUND)
                self.assertEqual(process.returncode, -sig)
                self.assertTrue(stderr.startswith(b"stopped: 0 of 2 converted"), stderr)
                for pid in converters + servers:
                    wait_for(lambda: not alive(pid), f"process {pid} to end")
                for pid in children:
                    wait_for(lambda: not alive(pid), f"the converter's child {pid} to end")
                # As for separate ebook-converts: Calibre's folder of a killed one stays.
                left = self.leftovers()
                self.assertTrue(all(name.startswith("calibre_fake_tmp_") for name in left), left)
                self.assertLessEqual(len(left), 2)
                for name in left:
                    shutil.rmtree(self.tmpdir / name)
                (self.calibre / "started").unlink()

    def test_a_killed_run_takes_the_conversions_and_the_warm_calibre_along(self):
        process, converters, children, servers = self.start(preexec_fn=own_group)
        os.kill(process.pid, signal.SIGKILL)
        process.wait(timeout=HANG_BOUND)
        for pid in converters + children + servers:
            wait_for(lambda: not alive(pid), f"process {pid} to end")
        wait_for(lambda: not any(n.startswith("tavrel-") for n in self.leftovers()),
                 "the temporary HTMLZ folders to go")


def real_calibre():
    """The real ebook-convert, when calibre-debug is beside it."""
    found = shutil.which("ebook-convert", path=CHILD_PATH)
    if found and (pathlib.Path(found).parent / "calibre-debug").exists():
        return found
    return None


class BodyStructure(html.parser.HTMLParser):
    """The body's elements, their attributes' names and the text: what does not change
    between two runs of Calibre on one book (its ids, UUIDs and CSS order do)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.items = []
        self.in_body = False

    def handle_starttag(self, tag, attrs):
        self.in_body = self.in_body or tag == "body"
        if self.in_body:
            self.items.append(("<" + tag, tuple(sorted(name for name, _ in attrs))))

    def handle_endtag(self, tag):
        if self.in_body:
            self.items.append("</" + tag)

    def handle_data(self, data):
        if self.in_body and data.strip():
            self.items.append(data.strip())


def body_structure(document):
    parser = BodyStructure()
    parser.feed(document.decode("utf-8"))
    return parser.items


@unittest.skipUnless(real_calibre(), "Calibre's ebook-convert and calibre-debug are not installed")
class RealCalibre(TempDirTest):
    def test_the_real_calibre_converts_warm_as_it_does_separately(self):
        books = self.tmp / "Books"
        books.mkdir()
        for lang in ("eng", "deu", "tur"):
            shutil.copyfile(f"/usr/share/calibre/quick_start/{lang}.epub", books / f"{lang}.epub")
        (books / "not a zip.epub").write_bytes(b"this is no archive")
        (books / "empty.epub").write_bytes(b"")
        no_extension = self.tmp / "no extension"
        no_extension.write_bytes(b"hello")
        runs, reports = {}, {}
        for mode, extra in (("warm", []), ("separate", ["--no-warm-calibre"])):
            tmpdir = self.tmp / f"tmp-{mode}"
            tmpdir.mkdir()
            out = self.tmp / f"out-{mode}"
            result = run_tavrel(books, no_extension, "-o", f"{out}/", "-j", "2", *extra,
                                env={"PATH": CHILD_PATH, "TMPDIR": str(tmpdir),
                                     "TAVREL_LOG": "tavrel=debug"})
            # The debug lines name the members of each HTMLZ; the reports stay. Two books
            # convert at once, so their lines come in the order they happen to end: the lines
            # are compared as a set with their counts.
            lines = [line.replace(str(out).encode(), b"OUT")
                     for line in result.stderr.split(b"\n")[:-1]
                     if b"files inside htmlz" not in line]
            reports[mode] = b"\n".join(lines)
            runs[mode] = (result.returncode, sorted(lines),
                          {p.name: body_structure(p.read_bytes()) for p in sorted(out.iterdir())
                           if p.name.endswith(".epub.html")})
            self.assertEqual(list(tmpdir.iterdir()), [])
        self.assertNotIn(WARM_NOT_USED, reports["warm"])
        self.assertEqual(runs["warm"], runs["separate"])
        returncode, _, outputs = runs["warm"]
        reports = reports["warm"]
        self.assertEqual(returncode, 1)
        self.assertEqual(list(outputs), ["deu.epub.html", "eng.epub.html", "tur.epub.html"])
        self.assertIn(b"Input file must have an extension", reports)
        self.assertIn(b"converted 3 of 6 books; 3 failed: \"" + str(books).encode()
                      + b"/empty.epub\", \"" + str(books).encode() + b"/not a zip.epub\", \""
                      + str(no_extension).encode() + b"\"", reports)


if __name__ == "__main__":
    unittest.main()
