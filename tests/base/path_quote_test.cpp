/*
 * Feeds raw path bytes to quote_path_bytes and compares the double-quoted, escaped text it
 * returns.
 */
#include "base/path_quote.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(PathQuote, EscapesWhatWouldBeAmbiguousOrInvisible) {
  struct Case {
    std::string_view name, input, want;
  };
  // The explicit length 9 keeps the NUL and the e after it, which a C string conversion would cut
  // off. Invalid bytes show upper-case hex digits, escaped code points lower-case ones.
  const Case cases[] = {
      {"plain", "books/a.epub", "\"books/a.epub\""},
      {"backslashes doubled", "C:\\books\\a.epub", "\"C:\\\\books\\\\a.epub\""},
      {"quotes", "it's \"x\"", "\"it\\'s \\\"x\\\"\""},
      {"control characters", std::string_view("a\tb\rc\nd\0e", 9), "\"a\\tb\\rc\\nd\\0e\""},
      {"other control", "a\x01z", "\"a\\u{1}z\""},
      {"combining mark", "e\xCC\x81", "\"e\\u{301}\""},
      {"non-breaking space", "a\xC2\xA0z", "\"a\\u{a0}z\""},
      {"format character", "a\xE2\x80\x8Bz", "\"a\\u{200b}z\""},
      {"printable non-ascii", "caf\xC3\xA9 \xE6\x9B\xB8", "\"caf\xC3\xA9 \xE6\x9B\xB8\""},
      {"invalid bytes", "a\xFF\xC3z", "\"a\\xFF\\xC3z\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_path_bytes(c.input), c.want);
  }
}

}  // namespace
}  // namespace tavrel
