"""tavrel.exe end to end under Wine, with the stand-in ebook-convert.exe.

Where a run can be made the same way on both sides, the Windows program's
outcome (exit status, streams, files) is compared byte for byte with the
Linux program's, run with the Python test double on the same book.

Needs: TAVREL_WINDOWS_EXE (tavrel.exe), TAVREL_WINDOWS_FAKE
(fake_ebook_convert.exe), TAVREL_BIN (the Linux tavrel), and
/usr/lib/wine/wine64. WINEPREFIX is taken from the environment (default:
the one of scripts/build-windows).
"""
import base64
import json
import os
import pathlib
import pty
import re
import subprocess
import time
import unittest

from support import htmlz
from support.outputs import fixture_bytes
from support.recipes import run_with_fake
from support.report import failure_report
from support.scratch import TempDirTest

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
EXE = os.environ.get("TAVREL_WINDOWS_EXE", "")
FAKE = os.environ.get("TAVREL_WINDOWS_FAKE", "")
PREFIX = os.environ.get("WINEPREFIX") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "tavrel", "wine")

# What Wine puts into every process's environment, whatever its parent gave.
WINE_ADDED = {"WINEDATADIR", "WINEHOMEDIR", "WINECONFIGDIR", "WINEDLLDIR0", "WINELOADER",
              "WINEUSERNAME", "WINEUSERLOCALE", "SystemDrive", "SystemRoot"}
PASSED_ON = {"SystemDrive", "SystemRoot", "TEMP", "TMP", "PATH"}
# TMPDIR passes too, as on POSIX: Calibre's Python asks it before TEMP.
ALSO_PASSED_ON = {"TMPDIR"}
CALIBRE_OPTIONS = ["-vv", "--margin-top=0", "--margin-bottom=0", "--margin-left=0",
                   "--margin-right=0", "--minimum-line-height=0"]

PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")

_started_server = False


def setUpModule():
    global _started_server
    missing = [name for name, value in (("TAVREL_WINDOWS_EXE", EXE), ("TAVREL_WINDOWS_FAKE", FAKE),
                                        ("TAVREL_BIN", os.environ.get("TAVREL_BIN", "")))
               if not value or not os.path.exists(value)]
    if missing or not os.access(WINE, os.X_OK):
        raise unittest.SkipTest("needs wine64 and " + ", ".join(missing or ["-"]))
    # A wineserver that stays (-p) and services started before any captured
    # run: else each run waits ~3 s for the server to let go of its pipes.
    env = wine_environment()
    _started_server = subprocess.run([WINESERVER, "-p"], env=env).returncode == 0
    subprocess.run([WINE, "wineboot"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def tearDownModule():
    if _started_server:
        subprocess.run([WINESERVER, "-k"], env=wine_environment())


def wine_environment(extra=None):
    env = {"PATH": "/usr/bin:/bin", "HOME": os.environ.get("HOME", "/root"), "WINEPREFIX": PREFIX,
           "WINEDEBUG": "-all", "LANG": "C.UTF-8"}
    env.update(extra or {})
    return env


def windows_path(path):
    """The Windows name of a Linux path: Wine's drive Z: is /."""
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


def run_exe(*args, env=None, cwd=None):
    return subprocess.run([WINE, EXE, *args], capture_output=True, env=wine_environment(env),
                          cwd=cwd, stdin=subprocess.DEVNULL, timeout=120)


def run_windows(*args, env=None, cwd=None):
    """tavrel.exe with the stand-in converter."""
    return run_exe("--ebook-convert", windows_path(FAKE), *args, env=env, cwd=cwd)


def linux_sees(code):
    """The exit status that a Linux parent gets for a Windows exit code under
    Wine: the low 8 bits, except that a non-zero code whose low byte is 0
    becomes 1."""
    low = code & 0xFF
    return 1 if code != 0 and low == 0 else low


def utf16_units(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]


def outcome(result):
    return result.returncode, result.stdout, result.stderr


def rich_members():
    """A book that exercises every part of the output: an image, a cover,
    font stacks of several classes, an unreferenced and a missing member."""
    index = (b'<html><head><title>T</title><link href="style.css" rel="stylesheet" type="text/css"/>'
             b'</head><body><h1 class="calibre">Caf\xc3\xa9</h1><p><img src="images/a.png"/>'
             b'<img src="images/missing.png"/> --&gt; <sup>2</sup></p></body></html>')
    style = (b".calibre { font-family: Georgia, serif; line-height: 1.2; text-align: justify }\n"
             b"pre { font-family: 'Courier New', monospace }\n"
             b".x { font-family: Verdana; font-size: 0.5em }\n")
    opf = (b"<?xml version='1.0' encoding='utf-8'?>\n"
           b'<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
           b'<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T --></dc:title>'
           b'<meta name="cover" content="cover"/></metadata>'
           b'<manifest><item id="cover" href="images/cover.png" media-type="image/png"/></manifest>'
           b"</package>\n")
    return htmlz.minimal_members(index, style, opf) + [
        htmlz.Member("images/a.png", PNG), htmlz.Member("images/cover.png", PNG),
        htmlz.Member("images/unused.png", PNG)]


class WineTest(TempDirTest):
    def setUp(self):
        super().setUp()
        self.linux = self.tmp / "linux"
        self.windows = self.tmp / "windows"
        self.linux.mkdir()
        self.windows.mkdir()

    def recipes(self, name, size=None, **book):
        """The same book for both converters at `name` in the two folders,
        padded to one size; an "htmlz" value is a Linux path to translate."""
        texts = {}
        for side in ("linux", "windows"):
            side_book = dict(book)
            if "htmlz" in side_book and side == "windows":
                side_book["htmlz"] = windows_path(side_book["htmlz"])
            texts[side] = json.dumps(side_book, sort_keys=True)
        width = size or max(len(t.encode()) for t in texts.values()) + 20
        for side, text in texts.items():
            padded = text[:-1] + ', "pad": "' + " " * (width - len(text.encode()) - 11) + '"}'
            assert len(padded.encode()) == width
            path = getattr(self, side) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(padded, encoding="utf-8")

    def both(self, *args):
        """The two programs on the same relative arguments; their outcomes."""
        linux = run_with_fake(*args, cwd=self.linux)
        windows = run_windows(*args, cwd=self.windows)
        return outcome(linux), outcome(windows)


class WholeConversion(WineTest):
    def test_the_output_equals_the_linux_programs_byte_for_byte(self):
        archive = self.tmp / "book.htmlz"
        htmlz.write_htmlz(archive, rich_members())
        stdout = fixture_bytes("tiny", "stdout.txt").decode()
        name = "dir with space/b\u00f6 k \u65e5.epub"
        self.recipes(name, htmlz=str(archive), stdout=stdout, stderr="warn\u00e9 -->\nx\n")
        stem = "dir with space/b\u00f6 k \u65e5"
        cases = [([], stem + ".epub.html"),
                 (["--base-font-family", "Literata, serif", "--text-fragments-polyfill", "none",
                   "--append-head", "<meta name=x>", "--replace-serif-and-sans-serif", "always",
                   "--replace-monospace", "never", "-e"], stem + ".html")]
        for options, output in cases:
            with self.subTest(options=options):
                linux, windows = self.both(name, *options)
                self.assertEqual(linux, (0, b"", b""))
                self.assertEqual(windows, linux)
                produced = (self.windows / output).read_bytes()
                self.assertEqual(produced, (self.linux / output).read_bytes())
                self.assertIn(b"original file name: b\xc3\xb6 k \xe6\x97\xa5.epub\n", produced)
        self.assertEqual(sorted(p.name for p in (self.windows / "dir with space").iterdir()),
                         sorted(pathlib.Path(n).name for n in (name, stem + ".epub.html", stem + ".html")))

    def test_an_absolute_windows_path_with_spaces_and_letters_beyond_ascii(self):
        archive = self.tmp / "book.htmlz"
        htmlz.write_htmlz(archive, rich_members())
        book = self.windows / "\u00e4 b" / "c\u00e9.epub"
        book.parent.mkdir()
        book.write_text(json.dumps({"htmlz": windows_path(archive)}), encoding="utf-8")
        result = run_windows(windows_path(book))
        self.assertEqual(outcome(result), (0, b"", b""))
        self.assertTrue(book.with_name("c\u00e9.epub.html").read_bytes().startswith(
            b'<!DOCTYPE html>\n<html><head><meta charset="utf-8"><!--\n\tebook converted to HTML with '
            b"tavrel "))


class Child(WineTest):
    def test_arguments_environment_and_input_as_the_converter_sees_them(self):
        archive = self.tmp / "book.htmlz"
        htmlz.write_htmlz(archive, htmlz.minimal_members())
        record = self.tmp / "record.json"
        name = "a b/\u00e9 \u65e5'x.epub"
        book = self.windows / name
        book.parent.mkdir()
        book.write_text(json.dumps({"htmlz": windows_path(archive), "record": windows_path(record)}),
                        encoding="utf-8")
        extra_dir = self.tmp / "on path"
        extra_dir.mkdir()
        env = {"CALIBRE_CONFIG_DIRECTORY": "/tmp/calibre", "FOO": "h\u00e9 x", "TAVREL_LOG": "warn",
               "EMPTY": "", "WINEPATH": windows_path(extra_dir), "TEMP": "/tmp", "TMPDIR": "/tmp"}
        result = run_windows(name, env=env, cwd=self.windows)
        self.assertEqual(outcome(result), (0, b"", b""))
        seen = json.loads(record.read_text(encoding="utf-8"))

        argv = seen["argv"]
        self.assertEqual(argv[1], utf16_units(name))
        temporary = "".join(map(chr, argv[2]))
        self.assertRegex(temporary, r"^C:\\users\\[^\\]+\\Temp\\tavrel-[A-Za-z0-9]{6}\\book\.htmlz$")
        self.assertEqual(["".join(map(chr, a)) for a in argv[3:]], CALIBRE_OPTIONS)

        environment = dict(entry.split("=", 1) for entry in seen["environ"])
        self.assertTrue(PASSED_ON <= set(environment), sorted(environment))
        self.assertEqual(set(environment) - PASSED_ON - ALSO_PASSED_ON - WINE_ADDED, set())
        # Calibre's own temporary directory is in the conversion's private folder.
        self.assertEqual(environment["TMPDIR"],
                         str(pathlib.PureWindowsPath(temporary).parent / "calibre"))
        self.assertIn(windows_path(extra_dir), environment["PATH"].split(";"))
        # Wine sets TEMP and TMP for every Windows program; a Linux TEMP is not it.
        # The HTMLZ lies in a private folder of its own in that directory.
        self.assertEqual(environment["TEMP"],
                         str(pathlib.PureWindowsPath(temporary).parent.parent))
        self.assertEqual(environment["TMP"], environment["TEMP"])
        self.assertFalse(seen["stdin_is_console"])
        self.assertTrue(seen["stdin_empty"])
        self.assertFalse(os.path.exists(windows_to_linux(temporary)))


def windows_to_linux(path):
    """Where a C: path of the Wine prefix is on Linux."""
    drive, rest = path[:2], path[3:]
    assert drive.upper() == "C:"
    return os.path.join(PREFIX, "drive_c", *rest.split("\\"))


class Reports(WineTest):
    def test_failure_reports_equal_the_linux_programs(self):
        self.recipes("fails.epub", stderr="Traceback (most recent call last):\n  bad\n\nValueError: x\n",
                     exit=1)
        (self.linux / "a.pdf").write_bytes(b"%PDF-1.7\n")
        (self.windows / "a.pdf").write_bytes(b"%PDF-1.7\n")
        # The system's own text for a failed open differs: (arguments, Windows error).
        cases = [(["fails.epub"], None), (["a.pdf"], None), (["--no-such-option"], None),
                 (["a.pdf", "-o", "no-dir/x.html"], None), (["it's q.epub"], 2)]
        for args, error in cases:
            with self.subTest(args=args):
                linux, windows = self.both(*args)
                if error:
                    def cut(report):
                        return report[0], report[1], report[2].rsplit(b"\n    1: ", 1)[0]
                    self.assertEqual(cut(windows), cut(linux))
                    self.assertRegex(windows[2], rb"\n    1: [^\n]+ \(os error %d\)\n$" % error)
                else:
                    self.assertEqual(windows, linux)
                self.assertNotIn(b"\r", windows[2])
                self.assertIn(windows[0], (1, 2))

    def test_the_command_line_reads_as_on_linux(self):
        cases = [["--help"], ["-h"], ["-V"], ["book.epub", "-o", "--force"],
                 ["--colour-scheme", "dark", "book.epub"], ["a", "b", "-j", "0"],
                 ["book.epub", "--force=true"], ["book.epub", "-o=x.html"], ["-ef"],
                 ["book.epub", "--max-width", "1in", "--max-width=2in"]]
        for args in cases:
            with self.subTest(args=args):
                linux, windows = self.both(*args)
                self.assertEqual(windows, linux)
                self.assertIn(windows[0], (0, 2))
                self.assertNotIn(b"\r", windows[1] + windows[2])
        self.assertEqual(list(self.windows.iterdir()), [])

    def test_a_windows_path_is_quoted_with_its_backslashes_doubled(self):
        missing = windows_path(self.windows) + "\\x y\\b\u00f6'k.epub"
        result = run_windows(missing)
        quoted = '"' + missing.replace("\\", "\\\\").replace("'", "\\'") + '"'
        self.assertEqual(result.returncode, 1)
        head = ("Error: failed to convert input file " + quoted + "\n\nCaused by:\n"
                "    0: failed to open input file; are the path and permissions correct?\n"
                "    1: ").encode()
        self.assertTrue(result.stderr.startswith(head), result.stderr)
        self.assertRegex(result.stderr[len(head):], rb"^[^\n]+ \(os error 3\)\n$")

    def test_an_unpaired_surrogate_in_the_path_is_shown_as_its_code_point(self):
        # Wine cannot store such a name on Linux, nor can Linux pass it to a
        # Windows program: the stand-in starts tavrel.exe with it, and the
        # file does not exist.
        arguments = self.tmp / "launch.json"
        arguments.write_text(json.dumps([utf16_units(windows_path(EXE)),
                                         utf16_units("b\ud800k.epub")]))
        result = subprocess.run([WINE, FAKE, "--launch", windows_path(arguments)],
                                capture_output=True, env=wine_environment(), cwd=self.windows,
                                stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertTrue(result.stderr.startswith(
            b'Error: failed to convert input file "b\\u{d800}k.epub"\n\nCaused by:\n'
            b"    0: failed to open input file; are the path and permissions correct?\n    1: "),
            result.stderr)

    def test_a_failing_converters_exit_status_is_its_signed_32_bit_code(self):
        message = "ebook-convert failed with exit status {}:\n\nbad\n"
        for code, shown in ((1, "1"), (-1, "-1"), (0xC0000005, "-1073741819"), (256, "256"),
                            (0x7FFFFFFF, "2147483647")):
            with self.subTest(code=code):
                self.recipes("book.epub", stderr="bad\n", exit=code)
                result = run_windows("book.epub", cwd=self.windows)
                expected = failure_report("book.epub", message.format(shown))
                self.assertEqual(outcome(result), (linux_sees(1), b"", expected))

    def test_wine_gives_a_linux_parent_only_the_low_eight_bits(self):
        # The rule the statuses above are read with: tavrel.exe's own 0, 1 and
        # 2 pass unchanged; larger codes of the stand-in are cut.
        for code in (0, 1, 2, 255, 256, 300, -1, 0xC0000005):
            with self.subTest(code=code):
                book = self.windows / "book.json"
                book.write_text(json.dumps({"exit": code}))
                result = subprocess.run([WINE, FAKE, windows_path(book), "out.htmlz"],
                                        env=wine_environment(), cwd=self.windows,
                                        capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
                self.assertEqual(result.returncode, linux_sees(code))


class OutputFile(WineTest):
    def setUp(self):
        super().setUp()
        archive = self.tmp / "book.htmlz"
        htmlz.write_htmlz(archive, htmlz.minimal_members())
        self.recipes("book.epub", htmlz=str(archive))

    def leftovers(self, folder):
        return sorted(p.name for p in folder.iterdir() if ".tavrel-" in p.name)

    def test_an_existing_output_is_kept_without_f_and_replaced_with_it(self):
        for side in (self.linux, self.windows):
            (side / "book.epub.html").write_bytes(b"old")
        linux, windows = self.both("book.epub")
        self.assertEqual(windows, linux)
        self.assertEqual(windows[2], failure_report(
            "book.epub", 'output file "book.epub.html" already exists; use tavrel -f if you want '
            "to overwrite"))
        self.assertEqual((self.windows / "book.epub.html").read_bytes(), b"old")

        linux, windows = self.both("-f", "book.epub")
        self.assertEqual(windows, (0, b"", b""))
        self.assertEqual((self.windows / "book.epub.html").read_bytes(),
                         (self.linux / "book.epub.html").read_bytes())
        self.assertEqual(self.leftovers(self.windows), [])

    def test_with_f_a_link_stays_and_its_target_is_replaced(self):
        target = self.windows / "real.html"
        target.write_bytes(b"old")
        (self.windows / "book.epub.html").symlink_to("real.html")
        result = run_windows("-f", "book.epub", cwd=self.windows)
        self.assertEqual(outcome(result), (0, b"", b""))
        self.assertTrue((self.windows / "book.epub.html").is_symlink())
        self.assertTrue(target.read_bytes().startswith(b"<!DOCTYPE html>"))
        self.assertEqual(self.leftovers(self.windows), [])

    def test_the_input_is_never_the_output(self):
        for args in (["-f", "-o", "book.epub", "book.epub"], ["-f", "-o", "BOOK.EPUB", "book.epub"],
                     ["-f", "-o", ".\\sub\\..\\book.epub", "book.epub"]):
            with self.subTest(args=args):
                (self.windows / "sub").mkdir(exist_ok=True)
                before = (self.windows / "book.epub").read_bytes()
                result = run_windows(*args, cwd=self.windows)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"is the input file; choose another output path with -o", result.stderr)
                self.assertEqual((self.windows / "book.epub").read_bytes(), before)

    def test_a_device_name_is_refused_before_the_converter_runs(self):
        (self.windows / "sub dir").mkdir()
        for output, device in (("aux.html", "AUX"), ("sub dir\\COM1.html", "COM1"),
                               ("Con", "CON"), ("lpt9 .txt", "LPT9"), ("nul.html", "NUL")):
            with self.subTest(output):
                result = run_windows("-f", "-o", output, "book.epub", cwd=self.windows)
                quoted_output = output.replace("\\", "\\\\")
                self.assertEqual(outcome(result), (1, b"", failure_report(
                    "book.epub", f'output file "{quoted_output}" is the Windows device {device}, '
                    "not a file; choose another output path with -o")))
                self.assertEqual(sorted(p.name for p in self.windows.iterdir()),
                                 ["book.epub", "sub dir"])

    def test_a_derived_name_drops_trailing_dots_and_spaces_as_windows_does(self):
        result = run_windows("-f", "book.epub.", cwd=self.windows)
        self.assertEqual(outcome(result), (0, b"", b""))
        self.assertEqual(sorted(p.name for p in self.windows.iterdir()),
                         ["book.epub", "book.epub.html"])

    def test_f_into_the_null_device_writes_no_file(self):
        result = run_windows("-f", "-o", "NUL", "book.epub", cwd=self.windows)
        self.assertEqual(outcome(result), (0, b"", b""))
        self.assertEqual(sorted(p.name for p in self.windows.iterdir()), ["book.epub"])


class Interruption(WineTest):
    """Ctrl-C, sent by the stand-in converter to every process of its console,
    tavrel.exe among them. Wine gives a program a console only when its
    standard input is a terminal (a pseudo-terminal here), and it delivers no
    Ctrl-Break (GenerateConsoleCtrlEvent fails): the handler's unit tests
    cover that one and the console's closing."""

    def test_ctrl_c_ends_the_converter_and_removes_the_htmlz(self):
        archive = self.tmp / "book.htmlz"
        htmlz.write_htmlz(archive, htmlz.minimal_members())
        record = self.tmp / "record.json"
        survived = self.tmp / "survived"
        sleep_ms = 3000
        (self.windows / "book.epub").write_text(json.dumps({
            "htmlz": windows_path(archive), "record": windows_path(record), "ctrl_c": True,
            "sleep_ms": sleep_ms, "survived": windows_path(survived)}))
        controller, terminal = pty.openpty()
        try:
            start = time.monotonic()
            result = subprocess.run(
                [WINE, EXE, "--ebook-convert", windows_path(FAKE), "book.epub"],
                capture_output=True, env=wine_environment(), cwd=self.windows, stdin=terminal,
                timeout=120)
        finally:
            os.close(terminal)
            os.close(controller)
        # STATUS_CONTROL_C_EXIT, as Windows ends a console program by Ctrl-C.
        self.assertEqual(outcome(result), (linux_sees(0xC000013A), b"", b""))
        temporary = windows_to_linux("".join(map(chr, json.loads(record.read_text())["argv"][2])))
        self.assertFalse(os.path.exists(temporary), temporary)
        self.assertEqual(sorted(p.name for p in self.windows.iterdir()), ["book.epub"])
        # Had the converter outlived tavrel.exe, it would have written this by now.
        time.sleep(max(0.0, start + sleep_ms / 1000 + 0.5 - time.monotonic()))
        self.assertFalse(survived.exists())

    def test_ctrl_c_ends_every_converter_of_a_run_of_several_books(self):
        archive = self.tmp / "book.htmlz"
        htmlz.write_htmlz(archive, htmlz.minimal_members())
        books = self.windows / "Bücher"
        books.mkdir()
        records, survivors = [], []
        for i, name in enumerate(("一.epub", "δύο.epub", "trois.epub")):
            record, survived = self.tmp / f"record{i}.json", self.tmp / f"survived{i}"
            records.append(record)
            survivors.append(survived)
            book = {"htmlz": windows_path(archive), "record": windows_path(record),
                    "ignore_ctrl_c": True, "sleep_ms": 3000, "survived": windows_path(survived),
                    "temporary_files": True}
            # The last one sends Ctrl-C once the others are under way.
            if i == 2:
                book.update(delay_ms=1000, ctrl_c=True)
            (books / name).write_text(json.dumps(book), encoding="utf-8")
        controller, terminal = pty.openpty()
        try:
            start = time.monotonic()
            result = subprocess.run(
                [WINE, EXE, "--ebook-convert", windows_path(FAKE), "-j", "3", "Bücher"],
                capture_output=True, env=wine_environment(), cwd=self.windows, stdin=terminal,
                timeout=120)
        finally:
            os.close(terminal)
            os.close(controller)
        # How far it got, and nothing left: not Calibre's files either.
        self.assertEqual(outcome(result), (linux_sees(0xC000013A), b"", (
            b"stopped: 0 of 3 converted; run the same command with --skip-existing to go on\n")))
        for record in records:
            temporary = windows_to_linux("".join(map(chr, json.loads(record.read_text())["argv"][2])))
            self.assertFalse(os.path.exists(temporary), temporary)
            self.assertFalse(os.path.exists(os.path.dirname(temporary)), temporary)
        self.assertEqual(sorted(p.name for p in books.iterdir()),
                         sorted(["一.epub", "δύο.epub", "trois.epub"]))
        time.sleep(max(0.0, start + 4.5 - time.monotonic()))
        self.assertEqual([s for s in survivors if s.exists()], [])


class Library(WineTest):
    def test_a_folder_of_any_names_converts_as_on_linux(self):
        archive = self.tmp / "book.htmlz"
        htmlz.write_htmlz(archive, rich_members())
        names = ["書庫/SF é/книга.epub", "書庫/a b.mobi", "書庫/.hidden/x.epub", "書庫/notes.txt"]
        for name in names:
            self.recipes(name, htmlz=str(archive))
        linux, windows = self.both("書庫", "-o", "out/", "-j", "2")
        self.assertEqual(linux, (0, b"", b"converted 2 of 2 books\npassed over 1 plain text file\n"
                                         b"passed over 1 hidden file or folder\n"))
        self.assertEqual(windows, linux)
        for output in ("SF é/книга.epub.html", "a b.mobi.html"):
            self.assertEqual((self.windows / "out" / output).read_bytes(),
                             (self.linux / "out" / output).read_bytes())
        self.assertEqual(sorted(str(p.relative_to(self.windows / "out"))
                                for p in (self.windows / "out").rglob("*")),
                         ["SF é", "SF é/книга.epub.html", "a b.mobi.html"])


    def test_wildcards_are_expanded_as_a_unix_shell_would(self):
        archive = self.tmp / "book.htmlz"
        htmlz.write_htmlz(archive, htmlz.minimal_members())
        for name in ("a.epub", "B.EPUB", "c.mobi", ".hidden.epub", "sub/d.epub"):
            self.recipes(name, htmlz=str(archive))
        # cmd and PowerShell hand the program its wildcards as they are.
        result = run_windows("*.epub", "sub\\?.epub", cwd=self.windows)
        self.assertEqual(outcome(result), (0, b"", b"converted 3 of 3 books\n"))
        self.assertEqual(sorted(str(p.relative_to(self.windows)) for p in self.windows.rglob("*.html")),
                         ["B.EPUB.html", "a.epub.html", "sub/d.epub.html"])
        # One that matches nothing stays as it is, and fails as a name.
        result = run_windows("*.azw3", cwd=self.windows)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith(
            b'Error: failed to convert input file "*.azw3"\n'), result.stderr)

    def test_two_books_whose_outputs_differ_only_in_case_are_refused(self):
        # Windows finds a name whatever the case of its letters.
        for name in ("Dune.epub", "dune.mobi"):
            self.recipes(name)
        result = run_windows("Dune.epub", "dune.mobi", "-e", cwd=self.windows)
        self.assertEqual(outcome(result), (2, b"", (
            'error: "Dune.epub" and "dune.mobi" would both be written to "Dune.html"; convert one '
            "of them in a run of its own\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\n"
            "For more information, try '--help'.\n").encode()))
        self.assertEqual(sorted(p.name for p in self.windows.iterdir()), ["Dune.epub", "dune.mobi"])


class WindowsCommandLines(WineTest):
    def test_a_backslash_before_a_closing_quote_gets_a_hint(self):
        # cmd turned `-o "My Library\" --index` into this one value; no
        # Windows file name holds a quote, a book's no more than -o's.
        tip = ("a \\ before a closing \" makes the quote part of the value, and what follows joins "
               "it: end a folder's name with \\\\ or with no \\ (\"My Library\\\\\" or \"My "
               "Library\")")
        cases = [(["book.epub", "-o", 'My Library" --index'],
                  '--output-path: "My Library\\" --index"'),
                 (['it\'s "q".epub'], 'EBOOK_PATH: "it\\\'s \\"q\\".epub"')]
        for args, shown in cases:
            with self.subTest(args=args):
                result = run_windows(*args, cwd=self.windows)
                self.assertEqual(outcome(result), (2, b"", (
                    f"error: {shown} holds a \", which no Windows file name can\n\n  tip: {tip}"
                    "\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\nFor more information, try "
                    "'--help'.\n").encode()))

    def test_a_drive_relative_path_reaches_calibre_whole(self):
        archive = self.tmp / "book.htmlz"
        htmlz.write_htmlz(archive, htmlz.minimal_members())
        record = self.tmp / "record.json"
        book = self.windows / "book.epub"
        book.write_text(json.dumps({"htmlz": windows_path(archive), "record": windows_path(record)}))
        # "Z:book.epub": book.epub in the current folder of drive Z:, which
        # only this process knows.
        result = run_windows("Z:book.epub", cwd=self.windows)
        self.assertEqual(outcome(result), (0, b"", b""))
        argv = json.loads(record.read_text())["argv"]
        self.assertEqual("".join(map(chr, argv[1])), windows_path(book))
        self.assertTrue((self.windows / "book.epub.html").exists())


if __name__ == "__main__":
    unittest.main()
