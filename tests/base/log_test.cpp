/*
 * Compares whole formatted log lines, styled and plain, with literal text, so one changed space or
 * style code fails the test.
 */
#include "base/log.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(LogLine, HasTimestampLevelTargetMessageAndFields) {
  using namespace std::chrono;
  // 4211us must come out as .004211: the fraction is zero-padded to six digits.
  const auto time = sys_days{2024y / March / 9} + 7h + 5min + 2s + 4211us;
  EXPECT_EQ(format_log_line(time, LogLevel::Debug, "tavrel", "files inside htmlz",
                            {{"filenames", debug_list({"index.html", "a \"b\".png"})}}),
            "\x1b[2m2024-03-09T07:05:02.004211Z\x1b[0m \x1b[34mDEBUG\x1b[0m "
            "\x1b[2mtavrel:\x1b[0m files inside htmlz "
            "filenames=[\"index.html\", \"a \\\"b\\\".png\"]\n");
}

TEST(LogLine, RightAlignsShortLevelsAndSaysWhenTheClockIsUnknown) {
  // The space that pads WARN to the width of DEBUG sits inside the colour codes.
  EXPECT_EQ(format_log_line(std::nullopt, LogLevel::Warn, "x", "m", {}),
            "\x1b[2m<unknown time>\x1b[0m \x1b[33m WARN\x1b[0m \x1b[2mx:\x1b[0m m\n");
}

TEST(LogLine, PlainHasNoStyleCodes) {
  EXPECT_EQ(
      format_log_line(std::nullopt, LogLevel::Error, "tavrel", "m", {{"f", "1"}}, LogStyle::Plain),
      "<unknown time> ERROR tavrel: m f=1\n");
}

}  // namespace
}  // namespace tavrel
