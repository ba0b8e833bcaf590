/*
 * Checks the splitting of a declaration block into name, value and priority, and the test that
 * tells plain style rules from other blocks. Both work on raw text, so quotes, brackets and
 * comments are where they could go wrong.
 */
#include "css/declarations.h"

#include <gtest/gtest.h>

namespace tavrel::css {
namespace {

TEST(Declarations, SplitOnlyWhereADeclarationEnds) {
  // Semicolons inside quotes, inside url() and after an escaped apostrophe do not end a
  // declaration. "junk" has no colon and ": nothing" has no name, so both are dropped, while the
  // last declaration counts without a semicolon.
  const auto got = split_declarations(
      "\n    COLOR: #000 ! Important;\n"
      "    background: url(\"data:image/png;base64,AA==\") no-repeat;\n"
      "    font-family: \"a;b\", serif; /* was: \"x;y\" */\n"
      "    content: 'it\\'s;';\n"
      "    junk;\n"
      "    : nothing;\n"
      "    width: 1em");
  const std::vector<Declaration> expected = {
      {"color", "#000", true},
      {"background", "url(\"data:image/png;base64,AA==\") no-repeat", false},
      {"font-family", "\"a;b\", serif", false},
      {"content", "'it\\'s;'", false},
      {"width", "1em", false},
  };
  EXPECT_EQ(got, expected);
}

TEST(Declarations, PlainRuleSelectorsOnly) {
  struct Case {
    std::string_view selectors;
    std::string_view declarations;
    std::optional<std::string> expected;
  };
  // A leading comment is removed from the result. Unbalanced quotes or brackets, at-rules and
  // selectors that are empty without their comment give nullopt.
  const Case cases[] = {
      {".a, p.b > span", "color: red", ".a, p.b > span"},
      {"/* a comment */\n.a", "color: red", ".a"},
      {"@font-face", "font-family: x", std::nullopt},
      {"@media print", ".a {\n color: red", std::nullopt},
      {"/* unterminated .a", "color: red", std::nullopt},
      {"a[title=\"x\"]", "color: red", "a[title=\"x\"]"},
      {"a[title=\"x]", "color: red", std::nullopt},
      {".a(", "color: red", std::nullopt},
      {".a)", "color: red", std::nullopt},
      {"stray; .a", "color: red", std::nullopt},
      {"/* only a comment */", "color: red", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selectors);
    EXPECT_EQ(plain_rule_selectors({std::string(c.selectors), std::string(c.declarations)}),
              c.expected);
  }
}

}  // namespace
}  // namespace tavrel::css
