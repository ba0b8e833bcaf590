/*
 * Covers the conversions between encodings and how each treats bad input: decode_utf8_lossy puts
 * in U+FFFD, ascii_lossy a question mark, while validate_utf8 and utf16_to_utf8 refuse the text.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string repeat_fffd(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kFffd;
  return s;
}

// A maximal subpart is the longest start of a valid sequence, or else one byte. So F1 80 80, E1 80
// and C2 in a row give three marks, while E0 80 BF also gives three, as 80 may not follow E0.
TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
  struct Case {
    std::string_view name, input;
    std::string want;
  };
  // The examples of the Unicode standard (chapter 3, U+FFFD substitution of
  // maximal subparts), plus valid text that must come back unchanged.
  const Case cases[] = {
      {"valid ascii and multibyte", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"table 3-8: C0 AF E0 80 BF F0 81 82 41", "\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41",
       repeat_fffd(8) + "A"},
      {"table 3-9: surrogates and beyond", "\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41",
       repeat_fffd(8) + "A"},
      {"table 3-10: F4 90 80 80 C1 BF F5 41", "\xF4\x90\x80\x80\xC1\xBF\xF5\x41",
       repeat_fffd(7) + "A"},
      {"truncated sequences: E1 80 E2 F0 91 92 F1 BF 41",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + repeat_fffd(3) + "b" + repeat_fffd(1) + "c" + repeat_fffd(2) + "d"},
      {"lone continuation at end", "x\x80", "x" + repeat_fffd(1)},
      {"truncated at end", "x\xE2\x82", "x" + repeat_fffd(1)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_utf8_lossy(c.input), c.want);
  }
}

// Counts characters, not bytes: the three bytes of the euro sign give one mark. Invalid bytes are
// grouped into the same maximal subparts as above. ASCII control characters, escape included, pass
// through unchanged.
TEST(Utf8, AsciiLossyKeepsAsciiAndMakesEachOtherCharacterOneQuestionMark) {
  struct Case {
    std::string_view name, input, want;
  };
  const Case cases[] = {
      {"ascii, controls included", "50% Title\t\x1b[K", "50% Title\t\x1b[K"},
      // The second byte of U+011B is CSI to an 8-bit terminal.
      {"two-byte character", "\xC4\x9B", "?"},
      {"three and four bytes", "a\xE2\x82\xAC\xF0\x9F\xAA\x80.", "a??."},
      {"C1 control as a character",
       "\xC2\x9B"
       "2J",
       "?2J"},
      {"maximal invalid subparts", "\xC0\xAF\xE0\x80\xBF\x41", "?????A"},
      {"truncated at the end", "x\xE2\x82", "x?"},
      {"lone bytes of C1 controls", "\x9B\x9D", "??"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ascii_lossy(c.input), c.want);
  }
}

TEST(Utf8, StrictValidationNamesTheFirstBadSequence) {
  EXPECT_TRUE(validate_utf8("caf\xC3\xA9"));
  // E9 opens a three-byte sequence, but z cannot continue it, so one byte is bad, at index 2.
  auto bad = validate_utf8("ab\xE9z");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid utf-8 sequence of 1 bytes from index 2");
  // Here the text ends while the sequence is still valid so far, which is reported as incomplete
  // instead of invalid.
  auto cut = validate_utf8("ab\xE2\x82");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message(), "incomplete utf-8 byte sequence from index 2");
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST(Utf16, DecodesPairsAndRefusesAnUnpairedSurrogate) {
  EXPECT_EQ(utf16_to_utf8(u"a\u00e9\u65e5"), "a\xC3\xA9\xE6\x97\xA5");
  EXPECT_EQ(utf16_to_utf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16_to_utf8(u""), "");
  // Built from numbers with an explicit length, because a universal character name in a literal
  // may not be a surrogate.
  const char16_t lone_high[] = {u'a', 0xD800, u'b'};
  EXPECT_FALSE(utf16_to_utf8(std::u16string_view(lone_high, 3)));
  const char16_t lone_low[] = {0xDC00};
  EXPECT_FALSE(utf16_to_utf8(std::u16string_view(lone_low, 1)));
  // A high surrogate as the last unit has no partner to look at, so the decoder must check the
  // length before reading on.
  const char16_t high_at_end[] = {u'a', 0xDBFF};
  EXPECT_FALSE(utf16_to_utf8(std::u16string_view(high_at_end, 2)));
}

}  // namespace
}  // namespace tavrel
