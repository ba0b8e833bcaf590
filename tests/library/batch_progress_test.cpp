#include "library/batch_progress.h"

#include <gtest/gtest.h>

namespace tavrel::library {
namespace {

using std::chrono::seconds;

TEST(BatchLine, CountsTheBooksDoneAndRunningAndShowsTheTimeLeftAndCalibresPercentage) {
  const BatchCounts started{.done = 0, .total = 16, .running = 3};
  EXPECT_EQ(batch_line(started, "Dune.mobi", ""), "[0/16 done, 3 running] Dune.mobi");
  const BatchCounts later{.done = 7, .total = 16, .running = 3, .left = seconds(100)};
  EXPECT_EQ(batch_line(later, "Dune.mobi", "34% Converting input to HTML..."),
            "[7/16 done, 3 running, about 2 min left] Dune.mobi: 34%");
  // A log line that Calibre prints between its progress lines has no
  // percentage to show.
  EXPECT_EQ(batch_line(later, "Dune.mobi", "Parsing text/titlepage.xhtml ..."),
            "[7/16 done, 3 running, about 2 min left] Dune.mobi");
}

TEST(BatchLine, TheTimeLeftInWordsAndThePercentageOfALine) {
  const std::pair<long, std::string_view> times[] = {
      {0, "less than a minute"}, {59, "less than a minute"},
      {60, "about 1 min"},       {61, "about 2 min"},
      {3540, "about 59 min"},    {3600, "about 1 h"},
      {3660, "about 1 h 1 min"}, {7200 + 1800, "about 2 h 30 min"},
  };
  for (const auto& [left, text] : times) EXPECT_EQ(time_left_text(seconds(left)), text) << left;
  EXPECT_EQ(calibre_percent("34% Running transforms"), "34%");
  EXPECT_EQ(calibre_percent("100% Done"), "100%");
  EXPECT_EQ(calibre_percent("Output saved to 34%"), "");
  EXPECT_EQ(calibre_percent("1234% x"), "");
  EXPECT_EQ(calibre_percent("%"), "");
}

TEST(BatchLine, TheEstimateFollowsThePaceOfTheBooksDone) {
  // Nothing to go by before a conversion has ended, nothing left at the end.
  EXPECT_FALSE(estimate_left(seconds(30), 0, 0, 16));
  EXPECT_FALSE(estimate_left(seconds(30), 4, 16, 16));
  // 4 conversions in 60 s (side by side or not): 15 s each for the 12 left.
  EXPECT_EQ(estimate_left(seconds(60), 4, 4, 16), seconds(180));
  // Books left alone count as done, but took no time of their own.
  EXPECT_EQ(estimate_left(seconds(60), 4, 10, 16), seconds(90));
}

}  // namespace
}  // namespace tavrel::library
