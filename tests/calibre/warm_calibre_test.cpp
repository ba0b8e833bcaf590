/*
 * Checks are_calibre_launchers(), which judges by their text whether ebook-convert and
 * calibre-debug are Calibre's own launch scripts from one installation. launcher() builds such a
 * script for a chosen entry and interpreter. The table starts from a pair that is accepted and
 * then spoils one or both scripts in turn; each later case has to be refused.
 */
#include "calibre/warm_calibre.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::calibre {
namespace {

// Calibre's launch script as Debian's calibre 6.13 ships it, with the entry
// it imports put in.
std::string launcher(std::string_view entry, std::string_view python = "/usr/bin/python3.11") {
  // `python` goes into the "#! " line and `entry` into the import near the end; the text between
  // them is fixed.
  return std::string("#! ") + std::string(python) +
         "\n\n\"\"\"\nThis is the standard runscript for all of calibre's tools.\nDo not modify it "
         "unless you know what you are doing.\n\"\"\"\n\nimport sys, os\n\npath = "
         "os.environ.get('CALIBRE_PYTHON_PATH', '/usr/lib/calibre')\nif path not in sys.path:\n"
         "    sys.path.insert(0, path)\n\nsys.resources_location = "
         "os.environ.get('CALIBRE_RESOURCES_PATH', '/usr/share/calibre')\nsys.extensions_location "
         "= os.environ.get('CALIBRE_EXTENSIONS_PATH', '/usr/lib/calibre/calibre/plugins')\n"
         "sys.executables_location = os.environ.get('CALIBRE_EXECUTABLES_PATH', '/usr/bin')\n"
         "sys.system_plugins_location = None\n\n\nfrom " +
         std::string(entry) + " import main\nsys.exit(main())\n";
}

TEST(WarmCalibre, ServesOnlyCalibresOwnLaunchScriptsOfOneInstallation) {
  const std::string convert = launcher("calibre.ebooks.conversion.cli");
  const std::string debug = launcher("calibre.debug");
  struct Case {
    std::string_view name;
    std::string ebook_convert, calibre_debug;
    bool served;
  };
  // The interpreters are compared as written, so /usr/bin/python3 does not match
  // /usr/bin/python3.11. A second import line spoils an otherwise right script, so finding the
  // expected line is not enough. substr(1) drops the "#" and with it the script mark. The ELF
  // literals are split because "\x7fE" would be read as one longer hex escape, and they carry
  // their lengths, 7 and 4. Two empty texts are equal, yet still refused.
  const Case cases[] = {
      {"Calibre's pair", convert, debug, true},
      {"calibre-debug of another Python", convert, launcher("calibre.debug", "/usr/bin/python3"),
       false},
      {"another entry", launcher("calibre.ebooks.conversion.other"), debug, false},
      {"calibre-debug running something else", convert, launcher("calibre.gui_launch"), false},
      {"the entry twice", convert + "\nfrom calibre.ebooks.conversion.cli import main\n",
       debug + "\nfrom calibre.ebooks.conversion.cli import main\n", false},
      {"no script", convert.substr(1), debug.substr(1), false},
      {"a wrapper of its own", "#!/bin/sh\nexec /usr/bin/ebook-convert \"$@\"\n", debug, false},
      {"a binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01",
                   7),
       std::string("\x7f"
                   "ELF",
                   4),
       false},
      {"nothing", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(are_calibre_launchers(c.ebook_convert, c.calibre_debug), c.served);
  }
}

}  // namespace
}  // namespace tavrel::calibre
