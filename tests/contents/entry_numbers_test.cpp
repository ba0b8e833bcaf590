/*
 * Checks which entry texts already bring a number of their own, which a numbered list would print
 * a second time.
 */
#include "contents/entry_numbers.h"

#include <gtest/gtest.h>

namespace tavrel::contents {
namespace {

TEST(CarriesOwnNumber, FindsTheNumbersThatAListWouldRepeat) {
  struct Case {
    std::string_view text;
    bool want;
  };
  // Digits count alone, but a Roman numeral needs a dot or a word before it: IV. The Storm
  // qualifies, I Am Legend does not.
  const Case cases[] = {
      {"Chapter 1. Loomings.", true},
      {"4. Package Metadata", true},
      {"1.2 Installing", true},
      {"12", true},
      {"1984", true},
      {"Part II", true},
      {"CHAPTER XII.", true},
      {"IV. The Storm", true},
      {"Chapter&nbsp;3", true},
      {"Kapitel&#160;7: Heimkehr", true},
      {"Loomings", false},
      {"The Carpet-Bag", false},
      {"I Am Legend", false},
      {"Chapter One", false},
      {"Dr. Mill", false},
      {"Appendix A", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(carries_own_number(c.text), c.want);
  }
}

}  // namespace
}  // namespace tavrel::contents
