#include "input/language_tag.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::input {
namespace {

TEST(LanguageTag, AcceptsWellFormedTagsAndNothingElse) {
  struct Case {
    std::string_view tag;
    bool well_formed;
  };
  const Case cases[] = {
      {"en", true},
      {"DE", true},
      {"de-CH", true},
      {"zh-Hant-TW", true},
      {"sr-Latn-RS", true},
      {"es-419", true},
      {"zh-yue-HK", true},           // extlang
      {"sl-rozaj-biske", true},      // variants
      {"de-CH-1901", true},          // a variant of a digit and three
      {"en-US-u-ca-gregory", true},  // extension
      {"en-a-bbb-x-a-ccc", true},    // extension, then private use
      {"x-whatever", true},          // private use alone
      {"i-klingon", true},           // grandfathered, irregular
      {"zh-min-nan", true},          // grandfathered, regular
      {"und", true},
      {"", false},
      {"e", false},
      {"en_US", false},
      {"en-", false},
      {"-en", false},
      {"en--US", false},
      {"english language", false},
      {"en-US-u", false},    // a singleton without subtags
      {"en-x", false},       // private use without subtags
      {"abcdefghi", false},  // a language of nine letters
      {"en-ABCDEFGHI", false},
      {"12", false},
      {"en\"onload=x", false},
      {"en-\xC3\xA9", false},
      {"de-419-419", false},   // two regions
      {"en-a-bb-a-cc", true},  // two extensions (their singletons may not repeat: a
                               // validity rule, not a syntax one)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag));
    EXPECT_EQ(is_well_formed_language_tag(c.tag), c.well_formed);
  }
}

TEST(LanguageTag, AtMostSixtyFourBytes) {
  std::string tag = "en-x";
  while (tag.size() < 62) tag += "-abcdefg";  // private-use subtags of up to eight
  tag.resize(62);
  EXPECT_TRUE(is_well_formed_language_tag(tag + "de"));
  EXPECT_FALSE(is_well_formed_language_tag(tag + "def"));
}

TEST(LanguageTag, TrimsXmlWhiteSpaceAndRefusesTheRest) {
  EXPECT_EQ(language_tag(" \n\tfr-CA\r\n"), "fr-CA");
  EXPECT_EQ(language_tag("\xC2\xA0"
                         "fr"),
            std::nullopt);  // no-break space is no XML space
  EXPECT_EQ(language_tag("fr CA"), std::nullopt);
  EXPECT_EQ(language_tag("   "), std::nullopt);
}

}  // namespace
}  // namespace tavrel::input
