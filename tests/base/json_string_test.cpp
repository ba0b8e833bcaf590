#include "base/json_string.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(JsonStringLiteral, IsAsciiThatCannotEndOrCommentAScriptElement) {
  struct Case {
    std::string_view name, input, want;
  };
  const Case cases[] = {
      {"plain", "urn:uuid:1234", R"("urn:uuid:1234")"},
      {"empty", "", R"("")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"end tag", "x</script><script>alert(1)//",
       R"("x\u003c/script\u003e\u003cscript\u003ealert(1)//")"},
      {"comment open", "<!--", R"("\u003c!--")"},
      {"ampersand", "a&b", R"("a\u0026b")"},
      {"controls", "a\nb\tc\x7f", R"("a\u000ab\u0009c\u007f")"},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"latin and cjk", "\xC3\xA9\xE6\x9C\xAC", R"("\u00e9\u672c")"},
      {"beyond the basic plane", "\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
      {"invalid bytes", "a\xFF\xC3", R"("a\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_string_literal(c.input), c.want);
  }
}

}  // namespace
}  // namespace tavrel
