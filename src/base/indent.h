// Indentation of multi-line text: under a heading of the header comment, or
// under the first line of a cause in a failure report.
//
//   indent_lines("a\nb", "\t\t")          // "\t\ta\n\t\tb"
//   indent_continuations("a\nb", "    ")  // "a\n    b"
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// `indent` after every line feed of `text` (one that ends it included).
std::string indent_continuations(std::string_view text, std::string_view indent);

// `indent` at the start of `text` and after every line feed in it.
std::string indent_lines(std::string_view text, std::string_view indent);

}  // namespace tavrel
