// Unicode White_Space for the stylesheet code: the character class that every
// stylesheet pattern uses for `\s`, and the trim that blocks and font stacks
// get. (RE2's own `\s` knows ASCII only.)
#pragma once

#include <string_view>

namespace tavrel::css {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000, in RE2 syntax.
inline constexpr std::string_view kWhiteSpaceClass =
    "[\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}]";

bool is_white_space(char32_t code_point);

// `text` without White_Space at either end; invalid UTF-8 counts as text.
std::string_view trim_white_space(std::string_view text);

}  // namespace tavrel::css
