/*
 * Checks the rules that color_scheme_stylesheet adds for a dark page. It reads the book's style
 * sheet and repeats the colours in it, turned where they would not read on a dark background.
 * Light adds nothing, Dark applies the rules outright, and Auto puts the same rules under the
 * reader's preference. Some tests compare complete text; others parse the resulting colours and
 * measure their contrast, so they hold for any turned colour that reads well enough.
 */
#include "output/color_scheme.h"

#include <gtest/gtest.h>

#include "css/color.h"

namespace tavrel::output {
namespace {

// The defaults describe a page whose backgrounds were left alone, so a test names only what it
// varies. The two flags tell whether each background is the default, and so whether the dark rules
// may replace it.
std::string sheet(ColorScheme scheme, std::string_view book, std::string_view inside = "#e9e9e9",
                  bool inside_default = true, bool outside_default = true) {
  return color_scheme_stylesheet({.scheme = scheme,
                                  .book_stylesheet = book,
                                  .inside_bgcolor = inside,
                                  .inside_bgcolor_is_default = inside_default,
                                  .outside_bgcolor_is_default = outside_default});
}

// The rules differ in what they ask for: common colours of a light page, an at-rule without
// colours, an !important to carry over, a colour already light enough, values with no shade to
// turn, and a rule without any colour.
constexpr std::string_view kBook =
    ".calibre {\n    color: #000;\n    background-color: white\n}\n"
    "@font-face {\n    font-family: x;\n    src: url(x.ttf)\n}\n"
    ".red {\n    color: #c00000 !important;\n    font-weight: bold\n}\n"
    ".pale {\n    color: #ffff80;\n    background: url(x.png) #fff\n}\n"
    ".hidden {\n    color: transparent;\n    background-color: var(--x)\n}\n"
    ".plain {\n    margin: 0\n}\n";

TEST(ColorScheme, LightAddsNothing) { EXPECT_EQ(sheet(ColorScheme::Light, kBook), ""); }

TEST(ColorScheme, DarkTurnsWhatWouldNotReadAndKeepsTheRest) {
  // Only colour declarations are repeated, so .plain and the font rule do not appear. .red keeps
  // its !important, without which the book's own declaration would win. #ffff80 already reads and
  // stays, as do transparent and var(--x), and the background shorthand with a picture is left
  // out. The link colour sits in :where, which has no specificity, so a link rule of the book
  // outranks it.
  EXPECT_EQ(sheet(ColorScheme::Dark, kBook),
            "\n/* tavrel: dark colours */\n"
            ":root {\n"
            "    color-scheme: dark;\n"
            "    --outside-bgcolor: #111;\n"
            "    --inside-bgcolor: #1e1e1e;\n"
            "}\n"
            "body {\n"
            "    color: #ddd;\n"
            "}\n"
            ":where(:any-link) {\n"
            "    color: #8ab4f8;\n"
            "}\n"
            ".calibre {\n"
            "    color: #dedede;\n"
            "    background-color: #1f1f1f;\n"
            "}\n"
            ".red {\n"
            "    color: #ff6d6d !important;\n"
            "}\n"
            ".pale {\n"
            "    color: #ffff80;\n"
            "}\n"
            ".hidden {\n"
            "    color: transparent;\n"
            "    background-color: var(--x);\n"
            "}\n");
}

TEST(ColorScheme, AutoPutsTheDarkRulesUnderThePreference) {
  const std::string dark = sheet(ColorScheme::Dark, kBook);
  std::string indented;
  // Indents each line from :root on by four spaces. Starting at the line feed before :root leaves
  // out the opening comment. at rests on a line feed in each round, and the loop stops at the one
  // that ends the text.
  for (std::size_t at = dark.find("\n:root"); at + 1 < dark.size();) {
    const std::size_t end = dark.find('\n', at + 1);
    indented += "    " + dark.substr(at + 1, end - at);
    at = end;
  }
  // Outside the media query only color-scheme: light dark is declared, so a reader who prefers
  // light keeps the book's colours. The dark sheet's own :root then overrides it inside the query.
  EXPECT_EQ(sheet(ColorScheme::Auto, kBook),
            "\n/* tavrel: dark colours when the reader prefers them */\n"
            ":root {\n    color-scheme: light dark;\n}\n"
            "@media (prefers-color-scheme: dark) {\n" +
                indented + "}\n");
}

TEST(ColorScheme, BackgroundsTheUserChoseAreKeptAndMeasureTheText) {
  const std::string got =
      sheet(ColorScheme::Dark, ".a {\n    color: #404040\n}\n", "#000", false, false);
  EXPECT_EQ(got.find("--outside-bgcolor"), std::string::npos);
  EXPECT_EQ(got.find("--inside-bgcolor"), std::string::npos);
  // #404040 reads on black no better than 2:1; the turned grey does.
  const std::size_t at = got.find(".a {\n    color: ");
  ASSERT_NE(at, std::string::npos);
  // 16 is the length of the text searched for, and 7 that of a colour written as #rrggbb.
  const auto turned = css::parse_color(got.substr(at + 16, 7));
  ASSERT_TRUE(turned);
  // 4.5 to 1 is the WCAG minimum for normal text. It is measured against the black that was passed
  // in, not against the dark default.
  EXPECT_GE(css::contrast_ratio(*turned, {0, 0, 0, 1}), 4.5);
  // Only the outside one given: the column still turns dark.
  EXPECT_NE(sheet(ColorScheme::Dark, "", "#e9e9e9", true, false).find("--inside-bgcolor: #1e1e1e"),
            std::string::npos);
}

TEST(ColorScheme, EveryTurnedColourReadsOnTheDarkPage) {
  const css::Rgba page = *css::parse_color(kDarkInsideBgcolor);
  const css::Rgba text = *css::parse_color(kDarkTextColor);
  for (const std::string_view color :
       {"black", "#000", "#111", "#333", "navy", "blue", "darkblue", "maroon", "red", "green",
        "purple", "#0000ee", "rgb(20, 40, 10)", "hsl(200, 80%, 30%)", "rgba(0, 0, 0, 0.8)"}) {
    SCOPED_TRACE(color);
    const std::string got =
        sheet(ColorScheme::Dark, ".t {\n    color: " + std::string(color) + "\n}\n");
    const std::size_t at = got.find(".t {\n    color: ");
    ASSERT_NE(at, std::string::npos);
    // Reads up to the semicolon, because a translucent colour may not be written as #rrggbb.
    const std::string value = got.substr(at + 16, got.find(';', at) - at - 16);
    const auto turned = css::parse_color(value);
    ASSERT_TRUE(turned) << value;
    EXPECT_GE(css::contrast_ratio(*turned, page), 4.5) << value;
    // And on the lightest background the dark page keeps.
    EXPECT_GE(css::contrast_ratio(*turned, *css::parse_color("#333")), 4.5) << value;
  }
  // Backgrounds have two limits: the page's text must read on them, and they must be no lighter
  // than #333. That is the shade the turned text colours were measured on above, so the two loops
  // together cover turned text on a turned background.
  for (const std::string_view background : {"white", "#fff", "#eee", "lightyellow", "#ffe4c4",
                                            "pink", "silver", "rgba(255,255,255,.9)"}) {
    SCOPED_TRACE(background);
    const std::string got = sheet(
        ColorScheme::Dark, ".b {\n    background-color: " + std::string(background) + "\n}\n");
    const std::size_t at = got.find(".b {\n    background-color: ");
    ASSERT_NE(at, std::string::npos);
    const std::string value = got.substr(at + 27, got.find(';', at) - at - 27);
    const auto turned = css::parse_color(value);
    ASSERT_TRUE(turned) << value;
    // A translucent one as it shows over the page.
    const double a = turned->a;
    // Plain alpha blending for each channel: with an alpha of 0.9, a tenth of the page colour
    // shows through. The result is opaque and can be measured like any other colour.
    const css::Rgba shown{turned->r * a + page.r * (1 - a), turned->g * a + page.g * (1 - a),
                          turned->b * a + page.b * (1 - a), 1};
    EXPECT_GE(css::contrast_ratio(text, shown), 4.5) << value;
    EXPECT_LE(css::relative_luminance(shown), css::relative_luminance(*css::parse_color("#333")))
        << value;
  }
}

}  // namespace
}  // namespace tavrel::output
