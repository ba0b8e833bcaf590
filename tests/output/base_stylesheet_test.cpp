/*
 * Checks the style sheet built from PageSettings: its fixed shape of 72 lines, the place of each
 * setting in it and the image rule that ImageSizes changes. lines_of cuts the sheet up so that
 * tests can address it by line number. Other tests count marker values in the whole text, or
 * derive the expected sheet from the default one by a single replacement.
 */
#include "output/base_stylesheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::output {
namespace {

// The lines of `text`, which ends with a line feed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The condition sets end before the body or the step reads it, so it can start without a value.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // After the loop, start lies just past the last line feed. For "a\nb" it would be 2 with a size
  // of 3, and the unstored b is reported here where it would otherwise be lost.
  EXPECT_EQ(start, text.size()) << "text does not end with a line feed";
  return lines;
}

TEST(BaseStylesheet, HasSeventyTwoLinesEachEndedByALineFeed) {
  const std::string css = base_stylesheet(PageSettings{});
  EXPECT_EQ(css.back(), '\n');
  EXPECT_EQ(css.find('\r'), std::string::npos);
  EXPECT_EQ(lines_of(css).size(), 72u);
}

TEST(BaseStylesheet, WritesTheDefaultsIntoTheirLines) {
  const std::vector<std::string> lines = lines_of(base_stylesheet(PageSettings{}));
  // This ends the test on a shorter sheet, since the lookups below would read past the end of the
  // list.
  ASSERT_EQ(lines.size(), 72u);
  struct Case {
    std::size_t number;
    std::string_view want;
  };
  // Numbers count from 1, so the lookup subtracts 1. Besides the lines that carry a setting, the
  // table names fixed lines further down, which would move if a line were added or lost above
  // them.
  const Case cases[] = {
      {1, "/* tavrel */"},
      {2, ""},
      {3, ":root {"},
      {4, "    --base-font-size: 15px;"},
      {5, "    --base-font-family: sans-serif;"},
      {6, "    --monospace-font-family: monospace;"},
      {7, "    --min-font-size: 13px;"},
      {8, "    --min-line-height: 1.53333333;"},
      {9, "    --inside-margin-when-wide: 32px;"},
      {10, "    --inside-margin-when-narrow: 16px;"},
      {11, "    --outside-bgcolor: #888;"},
      {12, "    --inside-bgcolor: #e9e9e9;"},
      {13, "}"},
      {21, "    max-width: 5in;"},
      {24, ""},
      {33, "    /* Without word-break: break-word, iOS Safari 16.1 lets"},
      {34, "     * very long words e.g. URLs widen the page */"},
      {38, "@media only screen and (min-width: calc(16px + 5in + 16px)) {"},
      {40, "        padding: var(--inside-margin-when-wide);"},
      {45,
       "    /* !important because books often put a vertical-align: 0.55em or similar on <sup> "
       "elements */"},
      {50, "sub {"},
      {61,
       "     * and we can make these look a little less terrible by vertical-aligning them to "
       "the"},
      {62, "     * middle instead of the bottom. */"},
      {66, "/* Center the cover when the image is smaller than the max-width */"},
      {67, "img.tavrel-cover {"},
      {71, ""},
      {72, "/* calibre */"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(lines[c.number - 1], c.want);
  }
}

TEST(BaseStylesheet, WritesValuesVerbatim) {
  PageSettings options;
  // Values are neither trimmed nor escaped. The spaces around 18px survive, which leaves two
  // spaces after the colon, and a semicolon or a brace goes in as given.
  options.base_font_size = " 18px ";
  options.base_font_family = "Georgia; color: red";
  options.inside_bgcolor = "unset";
  options.outside_bgcolor = "}";
  options.inside_margin_when_narrow = "1em";
  options.max_width = "40em";
  const std::vector<std::string> lines = lines_of(base_stylesheet(options));
  ASSERT_EQ(lines.size(), 72u);
  EXPECT_EQ(lines[3], "    --base-font-size:  18px ;");
  EXPECT_EQ(lines[4], "    --base-font-family: Georgia; color: red;");
  EXPECT_EQ(lines[9], "    --inside-margin-when-narrow: 1em;");
  EXPECT_EQ(lines[10], "    --outside-bgcolor: };");
  EXPECT_EQ(lines[11], "    --inside-bgcolor: unset;");
  EXPECT_EQ(lines[20], "    max-width: 40em;");
  // The breakpoint is the column's width plus the narrow margin on both sides, so it has to follow
  // both settings.
  EXPECT_EQ(lines[37], "@media only screen and (min-width: calc(1em + 40em + 1em)) {");
}

TEST(BaseStylesheet, OnlyTheTenValuesChangeTheText) {
  // Every value appears where its placeholder was and nowhere else.
  PageSettings options;
  // The closing bracket keeps the markers apart: <1> is not found inside <10>, so each count
  // belongs to one setting.
  options.base_font_size = "<1>";
  options.base_font_family = "<2>";
  options.monospace_font_family = "<3>";
  options.min_font_size = "<4>";
  options.min_line_height = "<5>";
  options.inside_margin_when_wide = "<6>";
  options.inside_margin_when_narrow = "<7>";
  options.outside_bgcolor = "<8>";
  options.inside_bgcolor = "<9>";
  options.max_width = "<10>";
  const std::string css = base_stylesheet(options);
  auto count = [&](std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = css.find(needle); at != std::string::npos; at = css.find(needle, at + 1))
      ++n;
    return n;
  };
  // The narrow margin stands in its own variable and twice in the breakpoint. The maximum width
  // stands in the column's rule and once in the breakpoint.
  EXPECT_EQ(count("<7>"), 3u);
  EXPECT_EQ(count("<10>"), 2u);
  for (std::string_view once : {"<1>", "<2>", "<3>", "<4>", "<5>", "<6>", "<8>", "<9>"}) {
    SCOPED_TRACE(once);
    EXPECT_EQ(count(once), 1u);
  }
}

}  // namespace
}  // namespace tavrel::output

namespace tavrel::output {
namespace {

TEST(BaseStylesheet, KeepingTheBooksImageSizesChangesOnlyTheImageRulesSizes) {
  const std::string natural = base_stylesheet(PageSettings{});
  const std::string book = base_stylesheet(PageSettings{}, ImageSizes::Book);
  // By default the !important sizes override what the book declares for its images. The other form
  // drops !important, so the book's own sizes can win, and object-fit: contain keeps a picture's
  // proportions within them.
  const std::string natural_sizes = "    height: auto !important;\n    width: auto !important;\n";
  const std::string book_sizes = "    height: auto;\n    object-fit: contain;\n";
  // Shows that the size lines exist, and inside the img rule, before they are replaced. On a
  // failed search, replace would get npos as its position and throw.
  ASSERT_NE(natural.find("img {\n    max-width: 100%;\n\n" + natural_sizes + "\n"),
            std::string::npos);
  // The expected sheet is the default one with just these two lines exchanged, so a difference
  // anywhere else fails as well.
  std::string want = natural;
  want.replace(natural.find(natural_sizes), natural_sizes.size(), book_sizes);
  EXPECT_EQ(book, want);
  EXPECT_EQ(book.find("!important;\n    width"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::output
