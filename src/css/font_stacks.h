// The font stacks of a book stylesheet, grouped by class, and their
// replacement by the reader's chosen families.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace tavrel::css {

enum class FontClass { Serif, SansSerif, Monospace, Cursive, Fantasy };

// Distinct stack texts by class; the empty key stands for "unknown". A key is
// present only when at least one stack of that class was found.
using FontStacks = std::map<std::optional<FontClass>, std::set<std::string>>;

// The stacks of every font-family declaration outside @font-face blocks.
FontStacks collect_font_stacks(std::string_view stylesheet);

// Rules 7 and 8 of the rewrite on one block's declarations.
std::string apply_font_stack_replacement(std::string_view declarations,
                                         const ConvertCommand& options,
                                         const FontStacks& font_stacks);

// `text` with every font-family declaration naming one of `stacks` replaced by
// `value`.
std::string replace_font_stacks(std::string_view text, const std::vector<std::string>& stacks,
                                std::string_view value);

}  // namespace tavrel::css
