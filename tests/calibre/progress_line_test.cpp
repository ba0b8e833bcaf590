/*
 * Checks the function that makes one line of text fit to show on a terminal: escape sequences and
 * control characters go, invalid UTF-8 is replaced, and the result is cut to a number of columns.
 * Two tables pin down exact results, one for the width and one for what is removed. The last test
 * then joins fragments at random and checks the properties that must hold for any input: valid
 * UTF-8, no controls and no more columns than allowed.
 */
#include "calibre/progress_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace tavrel::calibre {
namespace {

using std::string_literals::operator""s;
using std::string_view_literals::operator""sv;

TEST(TerminalLine, KeepsPrintableTextAndCutsItToTheWidth) {
  struct Case {
    std::string name;
    std::string text;
    std::size_t columns;
    std::string want;
  };
  // Columns are counted per character. In "5% " plus two wide characters the text needs 3 + 2 + 2
  // = 7 columns; with 6, the second would need columns 6 and 7, so it is left out and column 6
  // stays unused. Each replacement character counts as one column, so three invalid bytes in two
  // columns give two of them.
  const Case cases[] = {
      {"fits", "34% Converting input to HTML...", 80, "34% Converting input to HTML..."},
      {"exactly", "34% abc", 7, "34% abc"},
      {"cut", "34% Converting input to HTML...", 10, "34% Conver"},
      {"no room", "34% x", 0, ""},
      // Characters, not bytes: "é" is two bytes, one column, never split.
      {"two-byte characters", "34% caf\xC3\xA9 cr\xC3\xA8me", 12, "34% caf\xC3\xA9 cr\xC3\xA8"},
      {"cut before a two-byte character", "ab\xC3\xA9", 2, "ab"},
      {"four-byte character",
       "a\xF0\x9D\x84\x9E"
       "b",
       2, "a\xF0\x9D\x84\x9E"},
      // Wide characters take two columns; one that would stand half outside goes.
      {"wide", "5% \xE6\x9B\xB8\xE5\x90\x8D", 7, "5% \xE6\x9B\xB8\xE5\x90\x8D"},
      {"wide cut", "5% \xE6\x9B\xB8\xE5\x90\x8D", 6, "5% \xE6\x9B\xB8"},
      {"emoji", "5% \xF0\x9F\x93\x9A!", 5, "5% \xF0\x9F\x93\x9A"},
      // Wide characters that a table of blocks missed: U+1FA80 (yo-yo) and
      // U+2615 (hot beverage).
      {"yo-yo is wide", "\xF0\x9F\xAA\x80\xF0\x9F\xAA\x80", 3, "\xF0\x9F\xAA\x80"},
      {"hot beverage is wide",
       "a\xE2\x98\x95"
       "b",
       3, "a\xE2\x98\x95"},
      // A variation selector can make its neighbour wide: it goes.
      {"variation selector dropped",
       "\xE2\x98\xBA\xEF\xB8\x8F"
       "b",
       2,
       "\xE2\x98\xBA"
       "b"},
      {"invalid UTF-8", "5% a\xFF\xC3(b\xF0\x9F\x93", 80,
       "5% a\xEF\xBF\xBD\xEF\xBF\xBD(b\xEF\xBF\xBD"},
      {"invalid UTF-8 counts one column", "\xFF\xFF\xFF", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminal_line(c.text, c.columns), c.want);
  }
}

TEST(TerminalLine, NoEscapeSequenceOrControlCharacterOfTheTextGetsThrough) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // A sequence goes with its parameters or its text, not just its escape character, or "[31m"
  // would be left on the screen. A string sequence that is never closed takes the rest of the
  // line. Some literals are split after a hex escape because a following hex digit would be read
  // as part of it, and the s suffix keeps the text after an embedded NUL.
  const Case cases[] = {
      {"colour", "5% \x1b[1;31mred\x1b[0m title", "5% red title"},
      {"clear screen and move", "5% \x1b[2J\x1b[H\x1b[10;20Hx", "5% x"},
      {"private mode", "5% \x1b[?1049hx", "5% x"},
      {"window title, BEL", "5% \x1b]0;owned\x07title", "5% title"},
      {"window title, ST", "5% \x1b]2;owned\x1b\\title", "5% title"},
      {"hyperlink", "5% \x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\", "5% link"},
      {"device control string", "5% \x1bP+q544e\x1b\\x", "5% x"},
      {"application program command", "5% \x1b_cmd\x07x", "5% x"},
      {"unterminated string", "5% \x1b]0;owned and the rest", "5% "},
      {"two-character sequences",
       "5% \x1b"
       "7\x1b"
       "8\x1b"
       "c\x1b(Bx",
       "5% x"},
      {"escape at the end", "5% x\x1b", "5% x"},
      {"escape before a non-ASCII character", "5% \x1b\xC3\xA9", "5% \xC3\xA9"},
      {"escape before escape", "5% \x1b\x1b[31mx", "5% x"},
      {"CSI cut by a control", "5% \x1b[31\nx", "5% x"},
      {"C1 CSI",
       "5% \xC2\x9B"
       "31mx",
       "5% x"},
      {"C1 OSC",
       "5% \xC2\x9D"
       "0;owned\xC2\x9Cx",
       "5% x"},
      {"other C1",
       "5% a\xC2\x85"
       "b\xC2\x84"
       "c",
       "5% abc"},
      {"C0 controls and DEL",
       "5% a\rb\nc\bd\x07"
       "e\x7f"
       "f\x00g\x0eh\x00"s,
       "5% abcdefgh"},
      {"tab", "5%\tx", "5% x"},
      {"bidirectional overrides", "5% \xE2\x80\xAEtxt.exe\xE2\x80\xAC \xE2\x81\xA6x",
       "5% txt.exe x"},
      {"zero width and separators",
       "5% a\xE2\x80\x8B"
       "b\xE2\x80\xA8"
       "c\xEF\xBB\xBF"
       "d",
       "5% abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every text here is shorter than 80 columns, so whatever is missing was removed and not cut
    // off.
    const std::string got = terminal_line(c.text, 80);
    EXPECT_EQ(got, c.want);
    // The byte must be unsigned: with a signed char, the bytes of "é" would be negative and fail
    // the comparison with 0x20.
    for (const unsigned char b : got) EXPECT_TRUE(b >= 0x20 && b != 0x7F) << int(b);
  }
}

TEST(TerminalLine, AnyBytesGiveValidPrintableTextWithinTheWidth) {
  // Pieces that make and break escape sequences, controls, wide and
  // invalid characters, joined at random.
  std::vector<std::string> pieces;
  // The bar separates the fragments. The sv suffix gives the view its full length; without it the
  // text would end at the embedded NUL and the last fragments would be lost.
  for (std::string_view all =
           "\x1b|[|]|P|\\|\x07|31m|0;|\xC2\x9B|\xC2\x9D|\xC2\x9C|\xC2|\x80|\xFF|\xE6\x9B\xB8|"
           "\xE6\x9B|a|\xC3\xA9|\t|\n|\r|\x7F|\xE2\x80\xAE|\0| "sv;
       !all.empty();) {
    const std::size_t bar = all.find('|');
    pieces.emplace_back(all.substr(0, bar));
    // The last fragment has no bar after it, so the whole rest is removed and the loop ends.
    all.remove_prefix(bar == std::string_view::npos ? all.size() : bar + 1);
  }
  // Guards the list itself: a lost NUL or a missing bar would change the count.
  ASSERT_EQ(pieces.size(), 25u);
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    // Between 0 and 39 fragments and 0 to 29 columns, so empty text and no room at all are covered
    // too.
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    const std::size_t columns = random() % 30;
    const std::string got = terminal_line(text, columns);
    SCOPED_TRACE(::testing::PrintToString(text) + " in " + std::to_string(columns));
    ASSERT_TRUE(is_valid_utf8(got));
    std::size_t used = 0;
    for (std::string_view rest = got; !rest.empty();) {
      char32_t c = 0;
      // The call also stores the decoded character in c, which the checks below use. The text was
      // found to be valid UTF-8 above, so each step moves on by a whole character.
      rest.remove_prefix(utf8_sequence_length(rest, &c));
      ASSERT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << static_cast<unsigned>(c);
      // U+202E is one of the fragments. It is no control character by the range above, so it needs
      // a check of its own.
      ASSERT_NE(c, 0x202Eu);
      used += c == 0x66F8 ? 2 : 1;  // the one wide character of the pieces
    }
    ASSERT_LE(used, columns);
  }
}

}  // namespace
}  // namespace tavrel::calibre
