/*
 * Tests value_fault, which looks for anything in a CSS value that would reach beyond its own
 * declaration. It gives nullopt for a value that may be used and otherwise a short text naming one
 * fault. The first test lists accepted values, the second pairs faulty ones with the exact text.
 */
#include "css/value_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavrel::css {
namespace {

TEST(ValueFault, AcceptsTheValuesThatReadersGive) {
  // Brackets within brackets, escaped quotes and closed comments pass, and so does the empty
  // value.
  for (const std::string_view value :
       {"15px", "40em", "1.53333333", "calc(100% - 2em)", "min(40em, 90vw)", "#e9e9e9",
        "rgb(10 20 30 / 50%)", "unset", "Literata, serif", "\"Times New Roman\", serif",
        "'Noto Sans CJK JP', sans-serif", "\"A \\\" quote\"", "var(--x, [a])", "40em !important",
        "Ünïcode Sans", "40em /* wide */", "\\31 0px", ""}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(value_fault(value), std::nullopt);
  }
}

TEST(ValueFault, NamesWhatWouldEndTheDeclarationTheRuleOrTheElement) {
  struct Case {
    std::string_view name, value, want;
  };
  // The fault met first is named: `40em;}</style>...` reports the semicolon. A closing bracket
  // must fit the innermost open one, so in `[a)` the parenthesis is unmatched. A semicolon or `<`
  // counts inside a string too.
  const Case cases[] = {
      {"a second declaration", "40em; color: red", "';'"},
      {"the end of the rule and a script", "40em;}</style><script>alert(1)</script>", "';'"},
      {"the end of the rule", "40em}", "'}'"},
      {"a rule of its own", "x{", "'{'"},
      {"the end of the element", "a</style>", "'<'"},
      {"inside a string too", "\"a</style>\"", "'<'"},
      {"a semicolon in a string", "\"a;b\"", "';'"},
      {"a line feed", "40em\ncolor: red", "a control character"},
      {"a tab", "40em\t", "a control character"},
      {"delete", "40em\x7f", "a control character"},
      {"an unclosed double quote", "\"Times", "an unclosed string"},
      {"an unclosed single quote", "'Times", "an unclosed string"},
      {"a closing quote escaped", "\"Times\\\"", "an unclosed string"},
      {"an unclosed comment", "40em /* wide", "an unclosed comment"},
      {"an unclosed call", "calc(100% - 2em", "an unclosed '('"},
      {"an unclosed bracket", "var(--x, [a)", "an unmatched ')'"},
      {"an unmatched parenthesis", "40em)", "an unmatched ')'"},
      {"an unmatched bracket", "40em]", "an unmatched ']'"},
      {"an escape of the stylesheet's own semicolon", "40em\\", "a '\\' at its end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_fault(c.value), std::optional<std::string>(c.want));
  }
}

}  // namespace
}  // namespace tavrel::css
