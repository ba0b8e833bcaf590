#include "input/document_language.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrel::input {
namespace {

TEST(TextDirection, IsLtrOrRtlInAnyCaseAndNothingElse) {
  EXPECT_EQ(text_direction("rtl"), TextDirection::Rtl);
  EXPECT_EQ(text_direction(" RTL\n"), TextDirection::Rtl);
  EXPECT_EQ(text_direction("Ltr"), TextDirection::Ltr);
  EXPECT_EQ(text_direction("auto"), std::nullopt);
  EXPECT_EQ(text_direction("default"), std::nullopt);
  EXPECT_EQ(text_direction("rtl;"), std::nullopt);
  EXPECT_EQ(direction_name(TextDirection::Rtl), "rtl");
  EXPECT_EQ(direction_name(TextDirection::Ltr), "ltr");
}

}  // namespace
}  // namespace tavrel::input
