/*
 * Checks the colour functions: parse_color on accepted and refused text, color_text on what was
 * read, contrast_ratio, and the conversion to HSL and back. Most expectations go through
 * color_text, so a failure there may come from the reading or from the writing.
 */
#include "css/color.h"

#include <gtest/gtest.h>

namespace tavrel::css {
namespace {

TEST(Color, ReadsEveryFormThatNamesOneColour) {
  struct Case {
    std::string_view text;
    std::string_view written;  // color_text of what was read
  };
  // Four hex digits are doubled, so "#1234" means 11 22 33 44, and its alpha is 68 / 255 = 0.267.
  // In "rgb(100%, 50%, 0%)" half of 255 is 127.5, which is written as 80 in hex. Channels out of
  // range are clamped: 300 becomes 255 and -5 becomes 0.
  const Case cases[] = {
      {"#000", "#000000"},
      {" #FfF ", "#ffffff"},
      {"#12345678", "rgba(18, 52, 86, 0.471)"},
      {"#1234", "rgba(17, 34, 51, 0.267)"},
      {"#0a0b0c", "#0a0b0c"},
      {"black", "#000000"},
      {"Navy", "#000080"},
      {"rebeccapurple", "#663399"},
      {"yellowgreen", "#9acd32"},
      {"aliceblue", "#f0f8ff"},
      {"transparent", "rgba(0, 0, 0, 0)"},
      {"rgb(1, 2, 3)", "#010203"},
      {"RGBA(255, 0, 0, 0.5)", "rgba(255, 0, 0, 0.5)"},
      {"rgb(100%, 50%, 0%)", "#ff8000"},
      {"rgb(1 2 3 / 50%)", "rgba(1, 2, 3, 0.5)"},
      {"rgb(300, -5, 0)", "#ff0000"},
      {"hsl(120, 100%, 25%)", "#008000"},
      {"hsla(240deg, 100%, 50%, 1)", "#0000ff"},
      {"hsl(-120 100% 50%)", "#0000ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto color = parse_color(c.text);
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(color_text(*color), c.written);
  }
}

TEST(Color, RefusesWhatIsNoFixedColour) {
  for (const std::string_view text :
       {"", "#", "#12", "#12345", "#ggg", "var(--x)", "currentColor", "inherit", "blacks",
        "rgb(1, 2)", "rgb(1, 2, 3, 4, 5)", "rgb(a, b, c)", "rgb(1, 2, 3", "url(x.png)",
        "linear-gradient(red, blue)", "zzz"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_color(text).has_value());
  }
}

TEST(Color, ContrastIsThatOfTheAccessibilityGuidelines) {
  // Channels run from 0 to 1 here, not to 255. The ratio is (lighter + 0.05) / (darker + 0.05), so
  // black and white give 1.05 / 0.05 = 21 in either order.
  const Rgba black{0, 0, 0, 1};
  const Rgba white{1, 1, 1, 1};
  EXPECT_DOUBLE_EQ(contrast_ratio(black, white), 21);
  EXPECT_DOUBLE_EQ(contrast_ratio(white, black), 21);
  EXPECT_DOUBLE_EQ(contrast_ratio(white, white), 1);
  // #777 on white is the usual example just under 4.5:1.
  EXPECT_NEAR(contrast_ratio(*parse_color("#777"), white), 4.48, 0.01);
}

TEST(Color, HslRoundTrips) {
  for (const std::string_view text : {"#000000", "#ffffff", "#336699", "#ff0000", "#0a8b3c"}) {
    SCOPED_TRACE(text);
    const Rgba color = *parse_color(text);
    // The text must come back exactly, so the conversion may lose less than half a step of 1/255
    // in each channel.
    EXPECT_EQ(color_text(from_hsl(to_hsl(color), 1)), text);
  }
}

}  // namespace
}  // namespace tavrel::css
