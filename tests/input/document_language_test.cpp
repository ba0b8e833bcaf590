/*
 * Checks two separate routes to a text direction: parsing a written value, where anything but ltr
 * or rtl yields an empty optional, and deriving it from a language tag, where the answer is a
 * direction in each case. Both routes ignore letter case.
 */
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

TEST(LanguageDirection, IsRtlForTheLanguagesWrittenRightToLeft) {
  struct Case {
    std::string_view tag;
    TextDirection want;
  };
  // A script subtag can change the answer: az runs left to right but az-Arab right to left. Tags
  // that name no right-to-left language, such as x-private, fall to Ltr rather than to an empty
  // result.
  const Case cases[] = {
      {"ar", TextDirection::Rtl},         {"ar-EG", TextDirection::Rtl},
      {"he", TextDirection::Rtl},         {"fa-IR", TextDirection::Rtl},
      {"ur", TextDirection::Rtl},         {"yi", TextDirection::Rtl},
      {"ps", TextDirection::Rtl},         {"ckb", TextDirection::Rtl},
      {"AR", TextDirection::Rtl},         {"az-Arab", TextDirection::Rtl},
      {"ja", TextDirection::Ltr},         {"ja-JP", TextDirection::Ltr},
      {"zh-Hant-TW", TextDirection::Ltr}, {"ko", TextDirection::Ltr},
      {"mn-Mong", TextDirection::Ltr},    {"en", TextDirection::Ltr},
      {"az", TextDirection::Ltr},         {"tr", TextDirection::Ltr},
      {"x-private", TextDirection::Ltr},  {"i-klingon", TextDirection::Ltr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(language_direction(c.tag), c.want);
  }
}

}  // namespace
}  // namespace tavrel::input
