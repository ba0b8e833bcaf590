/*
 * Checks that stylesheet_text removes a byte order mark at the very start and turns CRLF, a lone
 * CR and a form feed into one line feed each.
 */
#include "css/stylesheet_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::css {
namespace {

TEST(StylesheetText, DropsTheByteOrderMarkAndEndsEveryLineWithALineFeed) {
  struct Case {
    std::string_view name, input, want;
  };
  // A CR joins only an LF right behind it: in `a\r\r\nb` the first CR ends one line and the CRLF
  // the next.
  const Case cases[] = {
      {"LF text stays", ".a {\n    color: red;\n}\n", ".a {\n    color: red;\n}\n"},
      {"CRLF", ".a {\r\n    color: red;\r\n}\r\n", ".a {\n    color: red;\n}\n"},
      {"lone CR and form feed", ".a {\r    color: red;\f}", ".a {\n    color: red;\n}"},
      {"CR CR LF is two lines", "a\r\r\nb", "a\n\nb"},
      {"mark", "\xEF\xBB\xBF.a { color: red }", ".a { color: red }"},
      {"mark and CRLF", "\xEF\xBB\xBF.a {\r\n}", ".a {\n}"},
      {"a mark later is text", ".a {}\xEF\xBB\xBF", ".a {}\xEF\xBB\xBF"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stylesheet_text(std::string(c.input)), c.want);
  }
}

}  // namespace
}  // namespace tavrel::css
