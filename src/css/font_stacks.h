// The font stacks of a book stylesheet, grouped by class, and their
// replacement by the reader's chosen families.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "css/font_classes.h"

namespace tavrel::css {

// How the stacks of one class group are replaced by the reader's family:
// never, only when the group has exactly one distinct stack, or always.
enum class FontStackReplacementMode { Never, IfOne, Always };

// The two groups' modes: serif and sans-serif stacks together, and monospace.
struct FontStackReplacementModes {
  FontStackReplacementMode serif_and_sans_serif;
  FontStackReplacementMode monospace;
};

// Distinct stack texts by class; the empty key stands for "unknown". A key is
// present only when at least one stack of that class was found.
using FontStacks = std::map<std::optional<FontClass>, std::set<std::string>>;

// The stacks of every font-family declaration outside @font-face blocks.
FontStacks collect_font_stacks(std::string_view stylesheet);

// `text` with every font-family declaration naming one of `stacks` replaced by
// `value`.
std::string replace_font_stacks(std::string_view text, const std::vector<std::string>& stacks,
                                std::string_view value);

}  // namespace tavrel::css
