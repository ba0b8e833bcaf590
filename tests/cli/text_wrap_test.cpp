/*
 * Checks wrap_text, which breaks text at spaces into lines that are indented and kept to a width
 * where the words allow it. Each row holds the input and the exact string wanted, with no line
 * feed after the last line.
 */
#include "cli/text_wrap.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(TextWrap, BreaksBetweenWordsWithinTheWidth) {
  struct Case {
    std::string_view name, text;
    std::size_t indent, width;
    std::string_view want;
  };
  // The width includes the indentation: "one two" at indent 2 takes 2 + 7 = 9 columns and fits in
  // 9, but at indent 3 it needs 10 and breaks.
  const Case cases[] = {
      {"fits", "one two", 2, 9, "  one two"},
      {"exactly the width", "one two", 2, 9, "  one two"},
      {"one column too many", "one two", 3, 9, "   one\n   two"},
      {"each line filled", "a b c d e f", 0, 5, "a b c\nd e f"},
      {"a word wider than the width stands alone and whole", "see https://x.example/faq.html ok", 4,
       12, "    see\n    https://x.example/faq.html\n    ok"},
      {"wider from the first word", "https://x.example/faq.html", 4, 12,
       "    https://x.example/faq.html"},
      {"runs of spaces are one break", "a   b", 0, 80, "a b"},
      {"paragraphs by line, an empty line without indentation", "a b\n\nc", 2, 4,
       "  a\n  b\n\n  c"},
      {"columns are code points, not bytes", "\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9", 0, 5,
       "\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9"},
      {"a width narrower than the indentation", "a b", 4, 2, "    a\n    b"},
      {"empty", "", 4, 80, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wrap_text(c.text, c.indent, c.width), c.want);
  }
}

}  // namespace
}  // namespace tavrel
