/*
 * Checks that the white space class used in patterns and the predicate is_white_space agree, and
 * that trimming follows the same set. Each listed character goes through both the predicate and a
 * compiled pattern, so a change to one definition without the other fails here.
 */
#include "css/white_space.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "css/pattern.h"

namespace tavrel::css {
namespace {

constexpr char32_t kWhiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                    0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                    0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                    0x2029, 0x202F, 0x205F, 0x3000};
// Several are direct neighbours of white space: 0x08 and 0x0E enclose 0x09 to 0x0D, 0x84 and 0x86
// enclose 0x85, and 0x200B follows 0x200A.
constexpr char32_t kNotWhiteSpace[] = {'a',    0x08,   0x0E,   0x1F,   0x84,  0x86,
                                       0x180E, 0x200B, 0x2060, 0xFEFF, 0x3001};

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

TEST(WhiteSpace, ClassAndPredicateAgreeOnEveryListedCharacter) {
  // Anchored and without a repeat, so the class must take the whole UTF-8 sequence as one
  // character.
  const Pattern only_white_space("^" + std::string(white_space_class()) + "$");
  for (char32_t c : kWhiteSpace) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_TRUE(is_white_space(c));
    int matches = 0;
    only_white_space.for_each_match(utf8(c), [&](auto) { ++matches; });
    EXPECT_EQ(matches, 1);
  }
  for (char32_t c : kNotWhiteSpace) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_FALSE(is_white_space(c));
    int matches = 0;
    only_white_space.for_each_match(utf8(c), [&](auto) { ++matches; });
    EXPECT_EQ(matches, 0);
  }
}

TEST(WhiteSpace, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view name, input, want;
  };
  // 0xC2 begins the encodings of U+0085 and U+00A0, and E3 80 those of U+3000; cut short, they are
  // kept and protect the spaces on their inner side.
  const Case cases[] = {
      {"empty", "", ""},
      {"only white space", " \t\n\u00a0\u3000", ""},
      {"ascii", "  a b \r\n", "a b"},
      {"no-break space and ideographic space", "\u00a0\u3000a\u3000\u00a0", "a"},
      {"line separator and next line", "\u2028\u0085a\u2029", "a"},
      {"inner white space stays", "a \u00a0 b", "a \u00a0 b"},
      {"zero width space is not white space", "\u200ba\u200b", "\u200ba\u200b"},
      {"invalid bytes count as text", "\xC2 a \xC2", "\xC2 a \xC2"},
      {"truncated sequence at the end", "a \xE3\x80", "a \xE3\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_white_space(c.input), c.want);
  }
}

}  // namespace
}  // namespace tavrel::css
