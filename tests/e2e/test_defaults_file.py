"""The defaults file: $XDG_CONFIG_HOME/tavrel/options, else ~/.config/tavrel/options, read
before the command line, whose options win; --no-defaults reads none; a bad line, or a file
that cannot be read, is a usage error that names it."""
from support.recipes import run_with_fake, write_recipe
from support.report import quoted
from support.scratch import TempDirTest

MEMBERS = {
    "index.html": "<html><head><title>T</title></head><body><h1>One</h1><p>x</p></body></html>",
    "style.css": "",
    "metadata.opf": '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf"/>',
}
NAV = b'<nav class="tavrel-toc"'
USAGE = "\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\nFor more information, try '--help'.\n"


class DefaultsFile(TempDirTest):
    def setUp(self):
        super().setUp()
        self.book = write_recipe(self.tmp / "book.epub", MEMBERS)
        self.home = self.tmp / "home"
        self.home.mkdir()

    def options_file(self, text, base=None, encoding="utf-8", name="options"):
        path = (base or self.home / ".config") / "tavrel" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text.encode(encoding))
        return path

    def run_(self, *args, env=None):
        environment = {"HOME": str(self.home), **(env or {})}
        return run_with_fake(str(self.book), "-f", *args, env=environment)

    def output(self):
        return (self.tmp / "book.epub.html").read_bytes()

    def test_where_it_is_read_from_and_what_wins(self):
        xdg = self.tmp / "xdg"
        self.options_file("# mine\n--toc\n--max-width 41em\n")
        cases = [
            ("~/.config", [], {}, True, b"max-width: 41em;"),
            ("the command line wins", ["--max-width", "42em"], {}, True, b"max-width: 42em;"),
            ("--no-defaults", ["--no-defaults"], {}, False, b"max-width: 5in;"),
            ("an empty XDG_CONFIG_HOME falls back", [], {"XDG_CONFIG_HOME": ""}, True,
             b"max-width: 41em;"),
            ("a relative XDG_CONFIG_HOME falls back", [], {"XDG_CONFIG_HOME": "xdg"}, True,
             b"max-width: 41em;"),
            ("XDG_CONFIG_HOME without the file: none", [], {"XDG_CONFIG_HOME": str(xdg)}, False,
             b"max-width: 5in;"),
        ]
        for name, args, env, toc, width in cases:
            with self.subTest(name):
                result = self.run_(*args, env=env)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(NAV in self.output(), toc)
                self.assertIn(width, self.output())
        self.options_file("--max-width 43em\n", base=xdg)
        result = self.run_(env={"XDG_CONFIG_HOME": str(xdg)})
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(b"max-width: 43em;", self.output())
        self.assertNotIn(NAV, self.output())

    def test_a_bad_line_or_an_unreadable_file_is_a_usage_error(self):
        path = self.options_file("--toc\n--max-width\n")
        result = self.run_()
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(result.stderr.decode(), f"error: {quoted(path)}:2: --max-width: requires "
                         f"a value <MAX_WIDTH>{USAGE}")
        self.assertFalse((self.tmp / "book.epub.html").exists())
        # --no-defaults reads none, and so finds nothing wrong.
        self.assertEqual(self.run_("--no-defaults").returncode, 0)

        path.unlink()
        path.mkdir()
        result = self.run_()
        self.assertEqual(result.returncode, 2)
        self.assertTrue(result.stderr.decode().startswith(
            f"error: cannot read the defaults file {quoted(path)}: "), result.stderr)
        self.assertIn("tip: --no-defaults reads none", result.stderr.decode())
        # Help wins over it, as over any usage error.
        result = run_with_fake("--help", env={"HOME": str(self.home)})
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_values_read_as_on_the_command_line_in_utf8_or_utf16(self):
        text = ('--base-font-family "Literata, serif"   # the one I like\n'
                "--max-width = 42em # my screen\n"
                "--inside-bgcolor '#fdf6e3'\n"
                "--toc # always\n")
        # PowerShell's `>` writes UTF-16 with a byte-order mark.
        for encoding in ("utf-8", "utf-16"):
            with self.subTest(encoding):
                self.options_file(text, encoding=encoding)
                result = self.run_()
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertIn(b"--base-font-family: Literata, serif;", self.output())
                self.assertIn(b"max-width: 42em;", self.output())
                self.assertIn(b"#fdf6e3", self.output())
                self.assertIn(NAV, self.output())

    def test_what_belongs_to_one_run_is_refused_there(self):
        for line, name in (("--index", "--index"), ("-j 4", "--jobs"), ("-o all.html", "--output-path")):
            with self.subTest(line):
                path = self.options_file(line + "\n")
                result = self.run_()
                self.assertEqual((result.returncode, result.stderr.decode()), (2, (
                    f"error: {quoted(path)}:1: {name} cannot be given in the defaults file" + USAGE)))

    def test_an_options_txt_beside_a_missing_file_is_named(self):
        # Notepad adds .txt to a name without an extension.
        txt = self.options_file("--toc\n", name="options.txt")
        result = self.run_()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode(), f"note: {quoted(txt)} is not read; the defaults "
                         f"file is {quoted(txt.with_name('options'))}, without .txt\n")
        self.assertNotIn(NAV, self.output())

