// The page settings as the command line leaves them when no option is given,
// for the tests whose fixtures show the default page.
#pragma once

#include "output/base_stylesheet.h"

namespace tavrel::testing {

inline constexpr output::PageSettings kDefaultPage{
    .base_font_size = "15px",
    .base_font_family = "sans-serif",
    .monospace_font_family = "monospace",
    .min_font_size = "13px",
    .max_width = "5in",
    .min_line_height = "1.53333333",
    .inside_margin_when_wide = "32px",
    .inside_margin_when_narrow = "16px",
    .outside_bgcolor = "#888",
    .inside_bgcolor = "#e9e9e9",
};

}  // namespace tavrel::testing
