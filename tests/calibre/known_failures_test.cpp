/*
 * Checks how the error output of a failed Calibre run is turned into a plain cause. The tests wrap
 * a chosen last line in a Python traceback, pass it to known_failure() with facts about the input
 * file, and look at the cause and the last line that come back. A recognised failure is pinned to
 * its exact wording, and any other text has to give no result, so that the caller can fall back on
 * the full report. The last test covers the cleaning and the length limit of the line that is
 * shown to the user.
 */
#include "calibre/known_failures.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::calibre {
namespace {

// A traceback as Calibre prints it, ending in `last`.
std::string traceback(std::string_view last) {
  // The fixed frames contain "raise DRMError(" whatever `last` is, so a match anywhere in the text
  // would take every case for a DRM failure; the KeyError case below would then fail. Frame lines
  // are indented and `last` starts in the first column, which is how the end of a traceback can be
  // told from its frames. `last` becomes a std::string first because a literal cannot be added to
  // a string_view.
  return "Traceback (most recent call last):\n"
         "  File \"/usr/bin/ebook-convert\", line 21, in <module>\n"
         "    sys.exit(main())\n"
         "             ^^^^^^\n"
         "  File \"/usr/lib/calibre/calibre/ebooks/conversion/plugins/epub_input.py\", line 291\n"
         "    raise DRMError(os.path.basename(path))\n" +
         std::string(last) + "\n";
}

// Pins the cause word for word, together with the last line it was drawn from.
TEST(KnownFailure, NamesThePlainCauseOfCalibresKnownErrors) {
  struct Case {
    std::string_view name;
    std::string_view last;
    // The extension has no leading dot and keeps the letter case of the file name: "KEPUB" comes
    // back as ".KEPUB" in the cause. An input without an extension is written as {}.
    InputFacts input;
    std::string_view cause;
  };
  // The message alone does not settle the cause. "Not a ZIP file" means a wrong extension for a
  // file with content, but "the file is empty" when `empty` is set. An unknown format wins over
  // emptiness, so an empty .xyz file is still reported by its type. MobiError likewise splits by
  // its message: "Unknown book type" blames the extension, "Invalid file" a damaged file.
  const Case cases[] = {
      {"drm",
       "calibre.ebooks.DRMError: book.epub",
       {.extension = "epub"},
       "the book is locked with DRM (digital rights management), which Calibre cannot remove"},
      {"not a zip",
       "ValueError: Not a ZIP file",
       {.extension = "epub"},
       "the file is not the ZIP archive that its extension .epub says"},
      {"not a zip, by Calibre's own reader",
       "calibre.utils.zipfile.BadZipfile: File is not a zip file",
       {.extension = "KEPUB"},
       "the file is not the ZIP archive that its extension .KEPUB says"},
      {"empty",
       "ValueError: Not a ZIP file",
       {.extension = "epub", .empty = true},
       "the file is empty"},
      {"cut short",
       "ValueError: Premature end of file",
       {.extension = "epub"},
       "the file is damaged or cut short: Calibre could not read it to its end"},
      {"damaged header",
       "ValueError: Invalid ZIP file, local header is damaged",
       {.extension = "epub"},
       "the file is damaged or cut short: Calibre could not read it to its end"},
      {"unknown format",
       "ValueError: No plugin to handle input format: xyz",
       {.extension = "xyz"},
       "Calibre does not read files of the type .xyz"},
      {"unknown format, empty",
       "ValueError: No plugin to handle input format: xyz",
       {.extension = "xyz", .empty = true},
       "Calibre does not read files of the type .xyz"},
      {"no extension",
       "ValueError: No plugin to handle input format:",
       {},
       "Calibre cannot tell the book's format: its name has no extension"},
      {"empty spine",
       "calibre.ebooks.oeb.base.OEBError: Spine is empty",
       {.extension = "epub"},
       "Calibre found no page in the book that it can read (its spine is empty)"},
      {"not a mobi",
       "calibre.ebooks.mobi.MobiError: Unknown book type: b'\\xb1\\xdc'",
       {.extension = "mobi"},
       "the file is not the MOBI book that its extension .mobi says"},
      {"a damaged mobi",
       "calibre.ebooks.mobi.MobiError: Invalid file",
       {.extension = "azw3"},
       "the file is damaged or cut short: Calibre could not read it to its end"},
      // As Calibre 6.13 ends on MOBI, AZW3 and FB2 books that are empty or
      // cut short.
      {"an empty mobi",
       "struct.error: unpack requires a buffer of 2 bytes",
       {.extension = "mobi", .empty = true},
       "the file is empty"},
      {"a mobi cut in its header",
       "struct.error: unpack requires a buffer of 8 bytes",
       {.extension = "mobi"},
       "the file is damaged or cut short: Calibre could not read it to its end"},
      {"a mobi cut in its text",
       "TypeError: ord() expected a character, but string of length 0 found",
       {.extension = "mobi"},
       "the file is damaged or cut short: Calibre could not read it to its end"},
      {"an azw3 cut short",
       "ValueError: KF8 does not have a valid FDST record",
       {.extension = "azw3"},
       "the file is damaged or cut short: Calibre could not read it to its end"},
      {"an empty fb2",
       "lxml.etree.XMLSyntaxError: Document is empty, line 1, column 1",
       {.extension = "fb2", .empty = true},
       "the file is empty"},
      {"an fb2 cut in its declaration",
       "lxml.etree.XMLSyntaxError: Malformed declaration expecting version, line 1, column 7",
       {.extension = "FB2"},
       "the file is damaged or cut short: Calibre could not read it to its end"},
      {"a name without an extension, of no format recognised",
       "ValueError: Input file must have an extension",
       {},
       "Calibre cannot tell the book's format: its name has no extension, and its first bytes "
       "are none of EPUB, MOBI, AZW3, FB2, DOCX or ODT; give it the extension of its format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The added newlines leave blank lines after the exception, so the search for the last line
    // has to pass over them; otherwise it would find an empty line and recognise nothing.
    auto known = known_failure(traceback(c.last) + "\n\n", c.input);
    // A fatal check, since the next lines dereference the result.
    ASSERT_TRUE(known);
    EXPECT_EQ(known->cause, c.cause);
    // The line comes back unchanged when it is printable. The MOBI case holds written-out
    // backslashes such as \xb1, not raw bytes, so cleaning leaves them alone.
    EXPECT_EQ(known->last_line, c.last);
  }
}

// Each case misses one thing that recognition needs: a known exception, a known message for it,
// the traceback heading, a last line in the first column, or an exception name at the start of
// that line. Empty output must give no result either.
TEST(KnownFailure, AnythingElseKeepsItsWholeReport) {
  struct Case {
    std::string_view name;
    // Owns its text, because traceback() returns a temporary that a string_view would outlive.
    std::string stderr_text;
  };
  const Case cases[] = {
      {"an unknown error", traceback("KeyError: 'content.opf'")},
      {"a known name with another message", traceback("calibre.ebooks.oeb.base.OEBError: Other")},
      {"no traceback", "calibre.ebooks.DRMError: book.epub\n"},
      {"a traceback that ends indented", traceback("    raise DRMError(path)")},
      {"a last line that names no exception", traceback("Conversion failed: DRMError")},
      {"nothing", ""},
      {"lxml's error for a book that is no FB2",
       traceback("lxml.etree.XMLSyntaxError: Opening and ending tag mismatch")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(known_failure(c.stderr_text, {.extension = "epub"}));
  }
}

TEST(KnownFailure, TheLastLineReachesTheTerminalAsPrintableTextOnly) {
  // Printed raw, the bytes from \x1b to \x07 would set the title of many terminals. The whole
  // sequence has to go, including its printable part "]0;owned"; dropping just the control bytes
  // would leave that text behind. The tab becomes one space and the final \r disappears, which
  // gives "a b.epub".
  auto known = known_failure(traceback("calibre.ebooks.DRMError: a\x1b]0;owned\x07\tb.epub\r"),
                             {.extension = "epub"});
  ASSERT_TRUE(known);
  EXPECT_EQ(known->last_line, "calibre.ebooks.DRMError: a b.epub");
  // "ValueError: " has 12 characters, so the line is 1012 long before it is cut to 300.
  auto long_one = traceback_last_line(traceback("ValueError: " + std::string(1000, 'x')));
  ASSERT_TRUE(long_one);
  EXPECT_EQ(long_one->size(), 300u);
}

}  // namespace
}  // namespace tavrel::calibre
