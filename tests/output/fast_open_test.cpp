/*
 * Checks the complete text of the rules that let a browser put off laying out blocks that are not
 * yet on screen.
 */
#include "output/fast_open.h"

#include <gtest/gtest.h>

namespace tavrel::output {
namespace {

TEST(FastOpen, DefersTheBodysBlocksOnScreenOnlyAndLeavesTheProgramsOwnMarkupAlone) {
  // The intrinsic size stands in for a block's height until it is rendered, so the scroll bar has
  // something to go by. When the body holds a single div, the rule applies to the div's children,
  // since the div itself would be one block as long as the book.
  EXPECT_EQ(fast_open_stylesheet(),
            "\n/* tavrel: fast open */\n"
            "@media screen {\n"
            "    body > :not(div:only-of-type, img.tavrel-cover, #tavrel-skip-cover, "
            "nav.tavrel-toc) {\n"
            "        content-visibility: auto;\n"
            "        contain-intrinsic-size: auto 100vh;\n"
            "    }\n"
            "    body > div:only-of-type > * {\n"
            "        content-visibility: auto;\n"
            "        contain-intrinsic-size: auto 4em;\n"
            "    }\n"
            "}\n");
}

}  // namespace
}  // namespace tavrel::output
