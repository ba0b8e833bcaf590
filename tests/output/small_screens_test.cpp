/*
 * Checks the style rules that small_screen_stylesheet derives from a book's stylesheet and the
 * page settings. The first test compares the whole result for a book with several kinds of rule,
 * the second just the breakpoint for other settings.
 */
#include "output/small_screens.h"

#include <gtest/gtest.h>

namespace tavrel::output {
namespace {

TEST(SmallScreens, KeepsWideBlocksAndFixedFloatsInTheColumn) {
  // The last three rules must add nothing or little: .box has a width but no float, @page is no
  // element, and .odd has an unbalanced bracket. In .auto, the automatic minimum gives way to one
  // made from the floated width.
  const std::string book =
      ".wide {\n    min-width: 450px;\n    color: red\n}\n"
      ".num {\n    float: right;\n    width: 1em !important;\n    margin: 0\n}\n"
      ".box {\n    width: 600px\n}\n"
      ".auto {\n    min-width: auto;\n    float: left;\n    width: 50%\n}\n"
      "@page {\n    min-width: 10px\n}\n"
      ".odd {\n    min-width: 3px) }\n}\n";
  // With the default page the breakpoint is 16px + 5in + 16px, or 512px at 96px to the inch. The
  // negated query applies below that width but not at it. An !important in the book is carried
  // over.
  EXPECT_EQ(small_screen_stylesheet(book, PageSettings{}),
            "\n/* tavrel: fit small screens */\n"
            "@media not all and (min-width: calc(16px + 5in + 16px)) {\n"
            "    body * {\n"
            "        max-width: 100%;\n"
            "        box-sizing: border-box;\n"
            "    }\n"
            "    pre {\n"
            "        overflow-x: auto;\n"
            "    }\n"
            "    table {\n"
            "        display: block;\n"
            "        overflow-x: auto;\n"
            "    }\n"
            "    td, th {\n"
            "        word-break: normal;\n"
            "        overflow-wrap: break-word;\n"
            "    }\n"
            "    .wide {\n"
            "        min-width: min(450px, 100%);\n"
            "    }\n"
            "    .num {\n"
            "        width: auto !important;\n"
            "        min-width: min(1em, 100%) !important;\n"
            "    }\n"
            "    .auto {\n"
            "        width: auto;\n"
            "        min-width: min(50%, 100%);\n"
            "    }\n"
            "}\n");
}

TEST(SmallScreens, TheBreakpointIsThatOfThePage) {
  PageSettings page;
  page.max_width = "40em";
  page.inside_margin_when_narrow = "1em";
  // One margin on each side of the column gives 1em + 40em + 1em, so 42em.
  EXPECT_NE(small_screen_stylesheet("", page).find(
                "@media not all and (min-width: calc(1em + 40em + 1em)) {\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrel::output
