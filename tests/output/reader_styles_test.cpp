/*
 * Checks the dark theme's style element and the reader's stylesheet by pieces of their text. The
 * dark rules are in the element for each colour scheme; its media attribute decides whether they
 * apply.
 */
#include "output/reader_styles.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::output {
namespace {

TEST(DarkThemeElement, IsOnAsTheColorSchemeSaysAndNeverInPrint) {
  struct Case {
    ColorScheme scheme;
    std::string_view start;
  };
  // "not all" matches no medium, so the rules are present but off. The other two name screen,
  // which leaves print out.
  const Case cases[] = {
      {ColorScheme::Light, "<style id=\"tavrel-dark\" media=\"not all\">"},
      {ColorScheme::Dark, "<style id=\"tavrel-dark\" media=\"screen\">"},
      {ColorScheme::Auto,
       "<style id=\"tavrel-dark\" media=\"screen and (prefers-color-scheme: dark)\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const std::string element = dark_theme_element(c.scheme, "\np { color: #ddd }\n");
    // The given rules come first and the :root block directly after them.
    EXPECT_TRUE(element.starts_with(std::string(c.start) + "\np { color: #ddd }\n:root {\n"));
    EXPECT_TRUE(element.ends_with("}\n</style>\n"));
    EXPECT_NE(element.find("--tavrel-ui-bg: #262626;"), std::string::npos);
  }
}

TEST(DarkThemeElement, TheBooksSelectorsInItCannotEndIt) {
  const std::string element =
      dark_theme_element(ColorScheme::Dark, "p.x</STYLE><script>alert(1)</script> { color: #ddd }");
  EXPECT_EQ(element.find("</STYLE>"), std::string::npos);
  // The backslash breaks up the end tag for the HTML parser and keeps its letter case.
  EXPECT_NE(element.find("p.x<\\/STYLE><script>"), std::string::npos);
  // "</style>\n" has 9 characters, so the first match must be the element's own end.
  EXPECT_EQ(element.find("</style>"), element.size() - 9);
}

TEST(ReaderStylesheet, ScalesThePagesOwnSettings) {
  PageSettings page;
  page.min_font_size = "14px";
  page.max_width = "40em";
  const std::string css = reader_stylesheet(page);
  // The fallback of 1 keeps 14px unchanged while no scale is set.
  EXPECT_NE(css.find("html[data-tavrel-size] {\n    --min-font-size: calc(14px * "
                     "var(--tavrel-text-scale, 1));\n}\n"),
            std::string::npos);
  EXPECT_NE(css.find("html[data-tavrel-width] body {\n    max-width: calc(40em * "
                     "var(--tavrel-column-scale, 1));\n}\n"),
            std::string::npos);
  EXPECT_NE(css.find("@media print {\n    tavrel-reader {\n        display: none !important;"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrel::output
