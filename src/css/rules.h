// The rewrite of the book stylesheet: blocks re-laid-out, declarations passed
// through fixed line rules (minimum line height and font size, no
// justification, paragraph margins, superscripts, font stacks).
#pragma once

#include <string>
#include <string_view>

#include "css/font_stacks.h"

namespace tavrel::css {

std::string rewrite_stylesheet(std::string_view stylesheet, FontStackReplacementModes modes,
                               const FontStacks& font_stacks);

}  // namespace tavrel::css
