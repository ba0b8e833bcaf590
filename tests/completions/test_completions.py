"""The shell completions: generated from the option table, they offer every
option that --help lists and the values of the enumerated ones, and each shell
that is installed completes with them."""
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

from support.scratch import TempDirTest

HERE = pathlib.Path(__file__).resolve().parent
BIN = os.environ["TAVREL_BIN"]
GENERATOR = os.environ["TAVREL_GENERATE_COMPLETIONS"]


def help_options():
    """{option name: [accepted values]} as `tavrel --help` shows them."""
    text = subprocess.run([BIN, "--help"], capture_output=True, text=True, check=True).stdout
    options = {}
    for entry in re.split(r"\n(?= {2,6}-)", text.split("\nOptions:\n", 1)[1]):
        names = re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", entry.split("\n", 1)[0])
        # The help wraps: a list of values may continue on the next line.
        values = re.search(r"\[possible values: ([^\]]*)\]", re.sub(r"\s+", " ", entry))
        for name in names:
            options[name] = values.group(1).split(", ") if values else []
    return options


class Scripts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="tavrel-completions-")
        cls.dir = pathlib.Path(cls._tmp.name)
        subprocess.run([GENERATOR, str(cls.dir)], check=True)
        cls.bash = (cls.dir / "tavrel").read_text()
        cls.zsh = (cls.dir / "_tavrel").read_text()
        cls.fish = (cls.dir / "tavrel.fish").read_text()
        cls.options = help_options()

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_help_lists_what_the_test_relies_on(self):
        self.assertEqual(len(self.options), 43)
        self.assertEqual(self.options["--replace-monospace"], ["never", "if-one", "always"])
        self.assertEqual(self.options["--jobs"], [])
        self.assertEqual(self.options["-o"], [])
        self.assertEqual(self.options["--toc"], [])

    def test_every_option_in_every_script(self):
        bash_words = re.search(r'^_tavrel_options="([^"]*)"$', self.bash, re.M).group(1).split()
        self.assertEqual(sorted(bash_words), sorted(self.options))
        zsh_names = re.findall(r"^  '(?:\([^)]*\))?(--?[\w-]+?)=?\[", self.zsh, re.M)
        self.assertEqual(sorted(zsh_names), sorted(self.options))
        fish_names = []
        for line in self.fish.splitlines():
            fish_names += ["-" + n for n in re.findall(r" -s (\w)", line)]
            fish_names += ["--" + n for n in re.findall(r" -l ([\w-]+)", line)]
        self.assertEqual(sorted(fish_names), sorted(self.options))

    def test_enumerated_options_offer_their_values_in_order(self):
        enumerated = {name: values for name, values in self.options.items() if values}
        self.assertEqual(len(enumerated), 4)
        for name, values in enumerated.items():
            with self.subTest(name):
                words = " ".join(values)
                self.assertRegex(self.bash, rf'\n    {re.escape(name)}\)\n      _tavrel_words "{words}"\n')
                self.assertRegex(self.zsh, rf"\n  '{re.escape(name)}=\[[^\n]*:\(({words})\)'\s")
                self.assertRegex(self.fish, rf"\n[^\n]* -l {name[2:]} -x -a '{words}' ")

    def test_descriptions_stop_at_the_first_sentence(self):
        line = next(l for l in self.fish.splitlines() if "-l outside-bgcolor" in l)
        self.assertTrue(line.endswith(
            "-d 'Background color (any CSS color) to use on the outside margin of the book, "
            "i.e. the <html> where there is no text'"), line)
        line = next(l for l in self.fish.splitlines() if " -s h " in l)
        self.assertTrue(line.endswith(r"-d 'Print help (see more with \'--help\')'"), line)

    def test_unwritable_directory_fails(self):
        result = subprocess.run([GENERATOR, str(self.dir / "missing")], capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot write", result.stderr)
        self.assertIn("missing/tavrel", result.stderr)


class ShellTest(TempDirTest):
    """Completions asked of a real shell in a folder with a book in a spaced name."""
    shell = None
    scratch_prefix = "tavrel-completions-"

    def setUp(self):
        if shutil.which(self.shell) is None:
            self.skipTest(f"{self.shell} is not installed")
        super().setUp()
        self.scripts = self.tmp / "scripts"
        self.scripts.mkdir()
        subprocess.run([GENERATOR, str(self.scripts)], check=True)
        self.tmp = self.tmp / "books"
        self.tmp.mkdir()
        (self.tmp / "My Books").mkdir()
        (self.tmp / "My Books" / "a b.epub").touch()
        (self.tmp / "x.epub").touch()


class Bash(ShellTest):
    shell = "bash"

    def complete(self, *words, wordbreaks=None):
        """COMPREPLY after the function has been called for `words`, the last one being the
        word under the cursor."""
        env = dict(os.environ)
        script = 'source "$1"; shift; '
        if wordbreaks is not None:
            env["WORDBREAKS"] = wordbreaks
            script += 'COMP_WORDBREAKS=$WORDBREAKS; '
        script += ('COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tavrel; '
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        result = subprocess.run(["bash", "-c", script, "bash", str(self.scripts / "tavrel"),
                                 *words], capture_output=True, text=True, cwd=self.tmp,
                                env=env, timeout=60)
        self.assertEqual(result.stderr, "")
        return [line for line in result.stdout.split("\n") if line]

    def test_completions(self):
        cases = [
            (["tavrel", "--replace-monospace", ""], ["never", "if-one", "always"]),
            (["tavrel", "--te"], ["--text-fragments-polyfill"]),
            (["tavrel", "--text-fragments-polyfill", "in"], ["inline"]),
            (["tavrel", "--color-scheme", "d"], ["dark"]),
            (["tavrel", "--fi"], ["--fit-small-screens"]),
            (["tavrel", "-"], None),  # every option: checked below
            # bash splits "--name=value" at "="
            (["tavrel", "--replace-monospace", "=", ""], ["never", "if-one", "always"]),
            (["tavrel", "--replace-monospace", "=", "al"], ["always"]),
            (["tavrel", "--force", "=", ""], []),
            (["tavrel", "--max-width", ""], []),
            (["tavrel", "--max-width", "=", ""], []),
            (["tavrel", ""], ["My Books", "x.epub"]),
            (["tavrel", "My"], ["My Books"]),
            (["tavrel", "-o", "My Books/"], ["My Books/a b.epub"]),
            (["tavrel", "--output-path", "=", "x"], ["x.epub"]),
            (["tavrel", "-e", "x"], ["x.epub"]),
            (["tavrel", "--max-width", "40em", "x"], ["x.epub"]),
            (["tavrel", "--", "-"], []),
            (["tavrel", "--ebook-convert", "bas"], None),  # commands: checked below
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                got = self.complete(*words)
                if words == ["tavrel", "-"]:
                    self.assertEqual(len(got), 43)
                    self.assertIn("--keep-temporary-htmlz", got)
                    self.assertIn("--skip-existing", got)
                    self.assertIn("--enhanced", got)
                    self.assertIn("--no-defaults", got)
                    self.assertIn("--inline-stylesheet-resources", got)
                    self.assertIn("--quiet", got)
                    self.assertIn("--toc", got)
                    self.assertIn("--reader", got)
                    self.assertIn("--open", got)
                elif words[1] == "--ebook-convert":
                    self.assertIn("bash", got)
                else:
                    self.assertEqual(sorted(got), sorted(expected))

    def test_equals_kept_in_the_word(self):
        # Without "=" among the word breaks the whole "--name=value" is the word.
        got = self.complete("tavrel", "--text-fragments-polyfill=u", wordbreaks=" \t\n\"'")
        self.assertEqual(got, ["--text-fragments-polyfill=unpkg"])
        got = self.complete("tavrel", "--force=", wordbreaks=" \t\n\"'")
        self.assertEqual(got, [])

    def test_registered_for_the_command(self):
        result = subprocess.run(["bash", "-c", 'source "$1"; complete -p tavrel', "bash",
                                 str(self.scripts / "tavrel")], capture_output=True, text=True)
        self.assertEqual(result.stdout.strip(), "complete -F _tavrel tavrel")


class Zsh(ShellTest):
    shell = "zsh"

    def complete(self, line):
        """What an interactive zsh shows after a Tab at the end of `line`."""
        result = subprocess.run(["zsh", "-f", str(HERE / "complete.zsh"), str(self.scripts), line],
                                capture_output=True, text=True, cwd=self.tmp, timeout=60)
        return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", result.stdout)

    def test_values_of_an_enumerated_option(self):
        shown = self.complete("tavrel --replace-monospace ")
        self.assertRegex(shown, r"always +if-one +never")

    def test_option_name(self):
        self.assertIn("tavrel --text-fragments-polyfill=", self.complete("tavrel --te"))

    def test_book_name(self):
        self.assertIn(r"tavrel -o My\ Books/", self.complete("tavrel -o My"))


class Fish(ShellTest):
    shell = "fish"

    def complete(self, line):
        result = subprocess.run(
            ["fish", "--no-config", "-c", 'source $argv[1]; complete -C $argv[2]',
             str(self.scripts / "tavrel.fish"), line],
            capture_output=True, text=True, cwd=self.tmp, timeout=60)
        self.assertEqual(result.stderr, "")
        return [line.split("\t")[0] for line in result.stdout.splitlines()]

    def test_completions(self):
        cases = [
            ("tavrel --replace-monospace ", ["always", "if-one", "never"]),
            ("tavrel --te", ["--text-fragments-polyfill"]),
            ("tavrel --text-fragments-polyfill=u", ["--text-fragments-polyfill=unpkg"]),
            ("tavrel --max-width ", []),
            ("tavrel --to", ["--toc"]),
            ("tavrel -o My", ["My Books/"]),
            ("tavrel My", ["My Books/"]),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(sorted(self.complete(line)), sorted(expected))


if __name__ == "__main__":
    unittest.main()
