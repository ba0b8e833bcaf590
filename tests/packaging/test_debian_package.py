"""The Debian package as cpack builds it from this build folder: its name, what
it installs, and its Depends (a package for every library the binary needs)
and Recommends fields."""
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD_DIR = pathlib.Path(os.environ["TAVREL_BUILD_DIR"])
CPACK = os.environ["TAVREL_CPACK"]
VERSION = os.environ["TAVREL_VERSION"]
MISSING = [tool for tool in ("dpkg-deb", "dpkg-shlibdeps", "dpkg", "readelf", "file")
           if shutil.which(tool) is None]
if not os.access(CPACK, os.X_OK):
    MISSING.append("cpack")


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", str(deb), name], capture_output=True, text=True,
                          check=True).stdout.strip()


@unittest.skipIf(MISSING, f"not installed: {', '.join(MISSING)}")
@unittest.skipIf(os.environ.get("TAVREL_SANITIZED"), "a package is made from a normal build")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="tavrel-deb-")
        cls.tmp = pathlib.Path(cls._tmp.name)
        result = subprocess.run([CPACK, "-G", "DEB", "-B", str(cls.tmp), "--config",
                                 str(BUILD_DIR / "CPackConfig.cmake")],
                                capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            raise AssertionError(f"cpack failed:\n{result.stdout}\n{result.stderr}")
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
        cls.deb = cls.tmp / f"tavrel_{VERSION}_{arch}.deb"
        cls.root = cls.tmp / "root"
        if cls.deb.exists():
            subprocess.run(["dpkg-deb", "-x", str(cls.deb), str(cls.root)], check=True)

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_name_and_fields(self):
        self.assertTrue(self.deb.exists(), sorted(p.name for p in self.tmp.iterdir()))
        self.assertEqual(field(self.deb, "Package"), "tavrel")
        self.assertEqual(field(self.deb, "Version"), VERSION)
        self.assertEqual(field(self.deb, "Recommends"), "calibre")
        self.assertNotEqual(field(self.deb, "Maintainer"), "")

    def test_contents(self):
        listing = subprocess.run(["dpkg-deb", "-c", str(self.deb)], capture_output=True,
                                 text=True, check=True).stdout
        files = {}
        for line in listing.splitlines():
            mode, *_, path = line.split()
            if not mode.startswith("d"):
                files[path.removeprefix("./")] = mode
        self.assertEqual(sorted(files), [
            "usr/bin/tavrel",
            "usr/share/bash-completion/completions/tavrel",
            "usr/share/doc/tavrel/NOTICE",
            "usr/share/doc/tavrel/changelog.gz",
            "usr/share/doc/tavrel/copyright",
            "usr/share/fish/vendor_completions.d/tavrel.fish",
            "usr/share/man/man1/tavrel.1.gz",
            "usr/share/zsh/vendor-completions/_tavrel",
        ])
        self.assertEqual(files["usr/bin/tavrel"], "-rwxr-xr-x")
        for path, mode in files.items():
            if path != "usr/bin/tavrel":
                self.assertEqual(mode, "-rw-r--r--", path)

    def test_depends_on_the_package_of_every_library_it_links(self):
        depends = {re.sub(r"\s*\(.*", "", d) for d in field(self.deb, "Depends").split(", ")}
        dynamic = subprocess.run(["readelf", "-d", str(self.root / "usr/bin/tavrel")],
                                 capture_output=True, text=True, check=True).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
        self.assertIn("libmimalloc.so.2", needed)
        for soname in needed:
            with self.subTest(soname):
                owners = subprocess.run(["dpkg", "-S", f"*/{soname}"], capture_output=True,
                                        text=True).stdout
                packages = {line.split(":")[0] for line in owners.splitlines()}
                self.assertTrue(packages & depends, f"{soname}: {packages} not in {depends}")

    def test_packaged_program_runs_and_is_stripped(self):
        program = self.root / "usr/bin/tavrel"
        result = subprocess.run([str(program), "--version"], capture_output=True, text=True)
        self.assertEqual(result.stdout, f"tavrel {VERSION}\n")
        sections = subprocess.run(["readelf", "-S", str(program)], capture_output=True,
                                  text=True, check=True).stdout
        self.assertNotIn(".debug_info", sections)
        self.assertNotIn(".symtab", sections)


    @unittest.skipIf(shutil.which("lintian") is None, "lintian is not installed")
    def test_lintian_finds_no_error(self):
        result = subprocess.run(["lintian", "--tag-display-limit", "0", str(self.deb)],
                                capture_output=True, text=True, timeout=600)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E: ")]
        self.assertEqual(errors, [], result.stdout)

    def test_copyright_is_machine_readable_and_names_the_common_licence(self):
        text = (self.root / "usr/share/doc/tavrel/copyright").read_text()
        self.assertTrue(text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("License: Apache-2.0\n", text)
        self.assertIn('"/usr/share/common-licenses/Apache-2.0"', text)
        self.assertNotIn("TERMS AND CONDITIONS FOR USE", text)


if __name__ == "__main__":
    unittest.main()
