/*
 * Checks the regular expressions behind the stylesheet code: what a pattern matches, what it
 * replaces and how text is escaped to stand for itself. A table row gives a pattern source, a text
 * and the groups or the replaced text expected. A replacement is first made into a Template with
 * the same Pattern that then applies it. Misuse ends the process instead of returning an error, so
 * it is checked with death tests.
 */
#include "css/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/internal_error.h"
#include "css/white_space.h"
#include "platform/console.h"

namespace tavrel::css {
namespace {

// The texts of group `group` of every match.
std::vector<std::string> matches(const Pattern& pattern, std::string_view text, int group = 0) {
  // Copies the group out of its view, so the result owns its text. `group` is not checked here and
  // must be below the pattern's group_count().
  std::vector<std::string> found;
  pattern.for_each_match(
      text, [&](std::span<const std::string_view> groups) { found.emplace_back(groups[group]); });
  return found;
}

using Texts = std::vector<std::string>;

TEST(Pattern, WhiteSpaceEscapeBecomesTheUnicodeClass) {
  const std::string ws(white_space_class());
  // The escapes pair up from the left as `\.`, `\{`, `\\`, a plain `s` and `\)`. A bare search for
  // `\s` would hit the second backslash of the pair.
  EXPECT_EQ(with_unicode_white_space(R"(^\s*a\s+b)"), "^" + ws + "*a" + ws + "+b");
  // Other escapes, an escaped backslash before `s` and a final backslash stay.
  EXPECT_EQ(with_unicode_white_space(R"(\.\{\\s\)"), R"(\.\{\\s\)");
}

// A broken pattern of the program ends the process with a report and exit
// status 1, as every failure does, and shows only the start of its source.
TEST(PatternDeathTest, BrokenPatternIsAReportAndExitStatusOne) {
  // This style starts the test binary again for each EXPECT_EXIT and runs the test up to that
  // statement, so the exit has to be installed before the first one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit that the entry installs.
  install_internal_error_exit([](std::string_view report) {
    platform::write_stderr(report);
    platform::exit_now(1);
  });
  EXPECT_EXIT(Pattern("(unclosed"), ::testing::ExitedWithCode(1),
              "^Error: internal error: stylesheet pattern does not compile: missing \\): "
              "\\(unclosed: \\(unclosed\n$");
  // Both parts of the report are cut at 200 characters before the dots: `missing ): ` takes 11 and
  // leaves the bracket and 188 letters, while the source shows the bracket and 199.
  EXPECT_EXIT(Pattern("(" + std::string(10000, 'a')), ::testing::ExitedWithCode(1),
              // Spelled out: GoogleTest's own regular expressions on Windows have no {n}.
              "^Error: internal error: stylesheet pattern does not compile: missing \\): "
              "\\(" +
                  std::string(188, 'a') + "\\.\\.\\.: \\(" + std::string(199, 'a') +
                  "\\.\\.\\.\n$");
  EXPECT_EXIT(Pattern("a").group("b"), ::testing::ExitedWithCode(1),
              "^Error: internal error: stylesheet pattern has no group b\n$");
}

TEST(Pattern, SearchesFollowTheStylesheetSemantics) {
  struct Case {
    std::string_view name;
    std::string pattern;
    std::string_view text;
    Texts want;
    int group = 0;
  };
  // With (?m), `^` and `$` heed the line feed alone: `x$` fails before each carriage return, which
  // leaves two matches of four. `v:c;d` yields nothing, because `[^;]` cannot pass the semicolon
  // and `;?$` needs the line to end there.
  const Case cases[] = {
      {"negated class matches line feed", "a[^;]b", "a\nb a;b", {"a\nb"}},
      {"caret after line feed only", "(?m)^x", "x\nx\rx\r\nx", {"x", "x", "x"}},
      {"dollar before line feed and at end", "(?m)x$", "x\nx\rx\r\nx", {"x", "x"}},
      {"caret sees the text before the search position", "(?m)^b", "ab\nb", {"b"}},
      {"unicode white space in patterns",
       with_unicode_white_space(R"((?m)^(?P<i>\s*)a)"),
       "\u00a0\u00a0a\n\u3000a",
       {"\u00a0\u00a0", "\u3000"},
       1},
      {"white space class takes in line feeds",
       with_unicode_white_space(R"((?m)^(?P<i>\s*)a)"),
       "x\n\n  a",
       {"\n  "},
       1},
      {"lazy value stops before an optional final semicolon",
       R"((?m)^v:(?P<v>[^;]+?);?$)",
       "v:a;\nv:b\nv:c;d\nv:e ;",
       {"a", "b", "e "},
       1},
      {"first alternative wins", "(?P<x>a|ab)", "ab", {"a"}, 1},
      {"matches never overlap", "aa", "aaaaa", {"aa", "aa"}},
      {"no match", "z", "abc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matches(Pattern(c.pattern), c.text, c.group), c.want);
  }
}

TEST(Pattern, UnparticipatingGroupIsEmpty) {
  const Pattern pattern("(?P<a>x)|(?P<b>y)");
  pattern.for_each_match("y", [&](std::span<const std::string_view> groups) {
    EXPECT_TRUE(groups[*pattern.group_index("a")].empty());
    EXPECT_EQ(groups[*pattern.group_index("b")], "y");
  });
  // Group 0, the whole match, counts beside a and b.
  EXPECT_EQ(pattern.group_count(), 3);
  EXPECT_EQ(pattern.group_index("c"), std::nullopt);
}

TEST(Pattern, ReplaceAllExpandsNamedGroups) {
  struct Case {
    std::string_view name, pattern, replacement, text;
    std::optional<std::string> want;
  };
  // `$a_1x` asks for the unknown name `a_1x`, since a bare name takes the longest run it can. In
  // `aéx`, `x*` matches empty before `a` and before `é`, then takes the `x`, and no further empty
  // match follows at the end.
  const Case cases[] = {
      {"nothing matches", "(?P<x>q)", "[$x]", "abc", std::nullopt},
      {"braced name", "(?P<x>b)", "[${x}]", "abcb", "a[b]c[b]"},
      {"bare name ends at a comma", "(?P<height>b)", "max($height, m)", "abc", "amax(b, m)c"},
      {"bare name takes letters digits and underscores", "(?P<a_1>b)", "<$a_1x>", "b", "<>"},
      {"bare name of digits is a group number", "(b)(c)", "$2$1", "abcd", "acbd"},
      {"unknown name inserts nothing", "(?P<x>b)", "[${y}]", "abc", "a[]c"},
      {"doubled dollar is a dollar", "(?P<x>b)", "$$x", "b", "$x"},
      {"lone dollar stays", "b", "$ $", "b", "$ $"},
      {"unclosed brace stays", "b", "${x", "b", "${x"},
      {"whole match", "b+", "<${0}>", "abbc", "a<bb>c"},
      {"text between matches copied", "o", "0", "foo bar boo", "f00 bar b00"},
      {"empty matches advance one character", "x*", "-", "a\u00e9x", "-a-\u00e9-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pattern pattern(c.pattern);
    EXPECT_EQ(pattern.replace_all(c.text, Template(pattern, c.replacement)), c.want);
  }
}

TEST(Pattern, EscapedTextMatchesItselfOnly) {
  const std::string_view texts[] = {
      R"(\.+*?()|[]{}^$#&-~)",
      "Times (T1)",
      "a$b",
      "Font.Name-2",
      "\"Q\", 'R'",
      "\u00e9\u3000x",
      std::string_view("a\0b", 3),
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(text);
    const Pattern pattern("^" + escape_literal(text) + "$");
    EXPECT_EQ(matches(pattern, text), Texts{std::string(text)});
    EXPECT_TRUE(matches(pattern, std::string(text) + "x").empty());
  }
  EXPECT_EQ(escape_literal("a.b-c~"), R"(a\.b\-c\~)");
}

TEST(Pattern, EscapedTemplateShowsItsTextAsItIs) {
  const Pattern pattern("b");
  EXPECT_EQ(pattern.replace_all("abc", Template(pattern, escape_template("$x ${y} $$"))),
            "a$x ${y} $$c");
}

}  // namespace
}  // namespace tavrel::css
