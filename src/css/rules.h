// The rewrite of the book stylesheet: blocks re-laid-out, declarations passed
// through fixed line rules (minimum line height and font size, no
// justification, paragraph margins, superscripts, font stacks).
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "css/font_stacks.h"

namespace tavrel::css {

// `kept_families`: the faces the book embeds, whose stacks keep their place
// (see FontStackReplacement).
std::string rewrite_stylesheet(std::string_view stylesheet, FontStackReplacementModes modes,
                               const FontStacks& font_stacks,
                               const std::set<std::string>& kept_families = {});

}  // namespace tavrel::css
