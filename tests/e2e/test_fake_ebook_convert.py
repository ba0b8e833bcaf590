"""The ebook-convert test double behaves as the end-to-end tests expect."""

import base64
import json
import os
import signal
import stat
import subprocess
import unittest
import zipfile

from support import htmlz
from support.recipes import CHILD_PATH, FAKE_EBOOK_CONVERT as FAKE
from support.scratch import TempDirTest


class FakeEbookConvertTest(TempDirTest):
    def path(self, name):
        return str(self.tmp / name)

    def run_fake(self, book, extra_env=None):
        book_path = self.path("book.json")
        with open(book_path, "w") as f:
            json.dump(book, f)
        env = {"PATH": CHILD_PATH, **(extra_env or {})}
        return subprocess.run([FAKE, book_path, self.path("out.htmlz"), "-vv"], env=env,
                              capture_output=True)

    def test_records_arguments_and_exact_environment(self):
        result = self.run_fake({"record": self.path("record.json")}, {"TMP": "/t"})
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("record.json")) as f:
            record = json.load(f)
        self.assertEqual(record["argv"][1:], [self.path("book.json"), self.path("out.htmlz"), "-vv"])
        self.assertEqual(record["environ"], {"PATH": CHILD_PATH, "TMP": "/t"})

    def test_prints_bytes_and_exits_with_the_status(self):
        result = self.run_fake({"stdout": "log\n", "stderr_base64": base64.b64encode(b"\xff").decode(),
                                "exit": 3})
        self.assertEqual((result.returncode, result.stdout, result.stderr), (3, b"log\n", b"\xff"))

    def test_repeats_standard_output(self):
        result = self.run_fake({"stdout": "ab\n", "stdout_repeat": 3, "stderr": "e"})
        self.assertEqual((result.stdout, result.stderr), (b"ab\nab\nab\n", b"e"))

    def test_writes_its_steps_one_by_one_before_standard_output(self):
        book_path = self.path("book.json")
        with open(book_path, "w") as f:
            json.dump({"steps": [{"stdout": "1% a\n", "sleep": 0.5}, {"stdout": "2% b\n"}],
                       "stdout": "end\n"}, f)
        process = subprocess.Popen([FAKE, book_path, self.path("out.htmlz")],
                                   env={"PATH": CHILD_PATH}, stdout=subprocess.PIPE)
        self.addCleanup(process.wait)
        self.addCleanup(process.stdout.close)
        # The first step arrives alone, while the fake still sleeps after it.
        self.assertEqual(os.read(process.stdout.fileno(), 1000), b"1% a\n")
        self.assertEqual(process.stdout.read(), b"2% b\nend\n")

    def test_kills_itself_with_the_signal(self):
        result = self.run_fake({"signal": "KILL"})
        self.assertEqual(result.returncode, -signal.SIGKILL)

    def test_writes_inline_members_or_a_minimal_htmlz(self):
        self.run_fake({"members": {"index.html": "<html><head>", "a.bin": {"base64": "AAE="}}})
        with zipfile.ZipFile(self.path("out.htmlz")) as z:
            self.assertEqual(z.read("a.bin"), b"\0\1")
            self.assertEqual(z.namelist(), ["index.html", "a.bin"])
        not_json = self.path("book.epub")
        with open(not_json, "wb") as f:
            f.write(b"PK\3\4 not really")
        subprocess.run([FAKE, not_json, self.path("min.htmlz")], env={"PATH": CHILD_PATH}, check=True)
        with zipfile.ZipFile(self.path("min.htmlz")) as z:
            self.assertEqual(z.namelist(), ["index.html", "style.css", "metadata.opf"])

    def test_reads_the_recipe_of_a_zip_input_from_its_member(self):
        book = self.path("book.epub")
        with zipfile.ZipFile(book, "w") as z:
            z.writestr("OEBPS/font.ttf", b"TTF")
            z.writestr("tavrel-recipe.json", json.dumps({"members": {"index.html": "<html><head>"},
                                                         "stdout": "from the member\n"}))
        result = subprocess.run([FAKE, book, self.path("zip.htmlz")], env={"PATH": CHILD_PATH},
                                capture_output=True, check=True)
        self.assertEqual(result.stdout, b"from the member\n")
        with zipfile.ZipFile(self.path("zip.htmlz")) as z:
            self.assertEqual(z.namelist(), ["index.html"])

    def test_leaves_a_fifo_and_a_grandchild_and_writes_both_process_ids(self):
        book_path = self.path("book.json")
        with open(book_path, "w") as f:
            json.dump({"fifo": True, "spawn": ["sleep", "30"], "spawn_pid_file": self.path("grandchild"),
                       "pid_file": self.path("own"), "sleep": 0}, f)
        # Not captured: the grandchild holds the streams until it ends.
        result = subprocess.run([FAKE, book_path, self.path("out.htmlz")], env={"PATH": CHILD_PATH},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(self.path("grandchild")) as f:
            grandchild = int(f.read())
        os.kill(grandchild, signal.SIGKILL)
        self.assertEqual(result.returncode, 0)
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("out.htmlz")).st_mode))
        with open(self.path("own")) as f:
            self.assertNotEqual(int(f.read()), grandchild)

    def test_corrupt_crc_breaks_only_the_named_member(self):
        data = htmlz.corrupt_crc(htmlz.htmlz_bytes(htmlz.minimal_members()), "style.css")
        path = self.path("bad.htmlz")
        with open(path, "wb") as f:
            f.write(data)
        with zipfile.ZipFile(path) as z:
            self.assertEqual(z.read("index.html"), htmlz.INDEX_HTML)
            with self.assertRaises(zipfile.BadZipFile):
                z.read("style.css")


if __name__ == "__main__":
    unittest.main()
