// The rewrite of the book stylesheet: blocks re-laid-out, declarations passed
// through fixed line rules (minimum line height and font size, no
// justification, paragraph margins, superscripts, font stacks).
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "css/font_stacks.h"

namespace tavrel::css {

// The reader's minimums as the base stylesheet defines them, for the forms
// of the max() declarations.
struct MinimumValues {
  std::string_view line_height = "1.53333333";
  std::string_view font_size = "13px";
};

// `kept_families`: the faces the book embeds, whose stacks keep their place
// (see FontStackReplacement).
std::string rewrite_stylesheet(std::string_view stylesheet, FontStackReplacementModes modes,
                               const FontStacks& font_stacks,
                               const std::set<std::string>& kept_families = {},
                               MinimumValues minimums = {});

}  // namespace tavrel::css
