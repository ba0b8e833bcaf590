// Unicode White_Space, as ICU's character data has it, for the stylesheet
// code: the character class that every stylesheet pattern uses for `\s`, and
// the trim that blocks and font stacks get. (RE2's own `\s` knows ASCII
// only.)
#pragma once

#include <string_view>

namespace tavrel::css {

// Every White_Space character (U+0009..U+000D, U+0020, U+0085, U+00A0, ...)
// as one character class in RE2 syntax, built once.
std::string_view white_space_class();

bool is_white_space(char32_t code_point);

// `text` without White_Space at either end; invalid UTF-8 counts as text.
std::string_view trim_white_space(std::string_view text);

}  // namespace tavrel::css
