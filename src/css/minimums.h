// The reader's minimum line height and font size over the book's own: the
// stylesheet rules write a book's line-height or font-size declaration as the
// larger of its value and the minimum, in a form the browser accepts
// whatever the value is. A length or a number goes into max() as written; a
// priority goes after the max(); a keyword that max() cannot take is written
// as the size it stands for (x-large, normal) or left as it is (inherit); a
// comment that the line leaves open stays after the declaration, where it
// cannot swallow the max().
//
//   std::string out;
//   write_raised_to_minimum("    ", Minimum::FontSize, "2em !important", out);
//   // out: "    font-size: max(2em, var(--min-font-size)) !important; /* tavrel */"
#pragma once

#include <string>
#include <string_view>

namespace tavrel::css {

enum class Minimum { LineHeight, FontSize };

// Appends the declaration of `minimum`'s property for the book's `value` (the
// rest of its line, without a final ";"), indented by `indent`, to `out`.
// False, with nothing appended, for a value that holds nothing but comments
// and a priority: the book's line then stays as it is.
bool write_raised_to_minimum(std::string_view indent, Minimum minimum, std::string_view value,
                             std::string& out);

}  // namespace tavrel::css
