// The quoting of UTF-16 paths (Windows), testable anywhere.
#include <gtest/gtest.h>

#include "base/path_quote.h"

namespace tavrel {
namespace {

TEST(PathQuoteUtf16, EscapesLikeBytesAndShowsUnpairedSurrogatesByValue) {
  struct Case {
    std::string_view name;
    // Owned rather than a view, because several rows build temporary strings that a view would
    // outlive.
    std::u16string input;
    std::string_view want;
  };
  const Case cases[] = {
      {"backslashes doubled", u"C:\\books\\a.epub", "\"C:\\\\books\\\\a.epub\""},
      {"quotes", u"it's \"x\"", "\"it\\'s \\\"x\\\"\""},
      {"control characters", std::u16string(u"a\tb\rc\nd\0e", 9), "\"a\\tb\\rc\\nd\\0e\""},
      {"combining mark", u"e\u0301", "\"e\\u{301}\""},
      {"printable non-ascii", u"caf\u00e9 \u66f8", "\"caf\xC3\xA9 \xE6\x9B\xB8\""},
      {"surrogate pair is one character", u"a\U0001F600z", "\"a\xF0\x9F\x98\x80z\""},
      {"lone lead surrogate", std::u16string{u'a', char16_t(0xD800), u'z'}, "\"a\\u{d800}z\""},
      {"lone trail surrogate", std::u16string{char16_t(0xDFFF)}, "\"\\u{dfff}\""},
      {"trail before lead", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
       "\"\\u{dc00}\\u{d800}\""},
      {"lead at the end", std::u16string{u'x', char16_t(0xDBFF)}, "\"x\\u{dbff}\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_path_utf16(c.input), c.want);
  }
}

}  // namespace
}  // namespace tavrel
