/*
 * Feeds filter texts, or no text, to parse_log_filter and asks the resulting LogFilter which
 * levels it lets through, for targets the text names and for ones it does not. Parsing reports no
 * error to the caller: a malformed piece shows only in the answers, which are then the same as for
 * no text.
 */
#include "cli/log_filter.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(LogFilter, ParsesDirectivesAndFallsBackToWarnOnAnyBadPiece) {
  struct Case {
    std::string_view name;
    std::optional<std::string> value;
    bool tavrel_debug, tavrel_warn, other_debug, other_error;
  };
  // With a target directive alone, other targets are off: "tavrel=debug" refuses even an error
  // from "zip". The text ",," holds no directive, so it gives the fallback instead.
  const Case cases[] = {
      {"unset", std::nullopt, false, true, false, true},
      {"empty", "", false, true, false, true},
      {"only commas", ",,", false, true, false, true},
      {"bare debug", "debug", true, true, true, true},
      {"case-insensitive", "DeBuG", true, true, true, true},
      {"target only", "tavrel=debug", true, true, false, false},
      {"target and default", "tavrel=debug,error", true, true, false, true},
      {"empty pieces skipped", ",tavrel=trace,,", true, true, false, false},
      {"off", "off", false, false, false, false},
      {"target off", "warn,tavrel=off", false, false, false, true},
      {"one bad level spoils all", "tavrel=bogus,debug", false, true, false, true},
      {"bad bare word", "verbose", false, true, false, true},
      {"empty target", "=debug", false, true, false, true},
      {"not utf-8", std::string("debug\xFF"), false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LogFilter f = parse_log_filter(c.value);
    EXPECT_EQ(f.enabled(LogLevel::Debug, "tavrel"), c.tavrel_debug);
    EXPECT_EQ(f.enabled(LogLevel::Warn, "tavrel"), c.tavrel_warn);
    EXPECT_EQ(f.enabled(LogLevel::Debug, "zip"), c.other_debug);
    EXPECT_EQ(f.enabled(LogLevel::Error, "zip"), c.other_error);
  }
}

TEST(LogFilter, MostSpecificTargetWins) {
  const LogFilter f = parse_log_filter("tavrel=error,tavrel::html=trace");
  // Both directives could cover this target. The longer one decides, so trace passes although
  // "tavrel" itself is held to error.
  EXPECT_TRUE(f.enabled(LogLevel::Trace, "tavrel::html"));
  EXPECT_FALSE(f.enabled(LogLevel::Warn, "tavrel"));
  EXPECT_FALSE(f.enabled(LogLevel::Trace, "tavrelx"));
}

}  // namespace
}  // namespace tavrel
