#include "cli/suggestion.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrel {
namespace {

TEST(Suggestion, TheNearestNameOrNone) {
  constexpr std::string_view kNames[] = {"-f",
                                         "--force",
                                         "-o",
                                         "--output-path",
                                         "--color-scheme",
                                         "--toc",
                                         "--replace-monospace",
                                         "--replace-serif"};
  struct Case {
    std::string_view typed;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"--colour-scheme", "--color-scheme"},  // one letter more
      {"--colorscheme", "--color-scheme"},    // one less
      {"--forse", "--force"},                 // one changed
      {"--froce", "--force"},                 // two swapped
      {"--FORCE", "--force"},                 // letter case is no edit
      {"--to", "--toc"},                      // one edit from a short name
      {"--fo", std::nullopt},                 // two from "--toc": too many for two letters
      {"--bogus", std::nullopt},
      {"--output", "--output-path"},  // the start of one name
      {"--replace", std::nullopt},    // the start of two
      {"--t", std::nullopt},          // too short a start
      {"-F", "-f"},
      {"-x", std::nullopt},      // one edit from every short name
      {"-force", std::nullopt},  // a short form: only short names
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(closest_name(c.typed, kNames), c.want);
  }
}

TEST(Suggestion, EquallyNearNamesGiveTheFirst) {
  constexpr std::string_view kNames[] = {"--abcd", "--abce"};
  EXPECT_EQ(closest_name("--abcf", kNames), "--abcd");
}

}  // namespace
}  // namespace tavrel
