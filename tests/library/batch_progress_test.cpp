/*
 * Checks the progress line of a batch: a colon and the detail follow the file name only when there
 * is detail.
 */
#include "library/batch_progress.h"

#include <gtest/gtest.h>

namespace tavrel::library {
namespace {

TEST(BatchLine, NumbersTheBookAndShowsCalibresLine) {
  EXPECT_EQ(batch_line(7, 16, "Dune.mobi", ""), "[7/16] Dune.mobi");
  EXPECT_EQ(batch_line(7, 16, "Dune.mobi", "34% Converting input to HTML..."),
            "[7/16] Dune.mobi: 34% Converting input to HTML...");
}

}  // namespace
}  // namespace tavrel::library
