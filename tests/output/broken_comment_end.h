// What the sanitiser writes in place of a comment's end "-->" and of "--!>"
// in text bound for the header comment.
#pragma once

#include <string_view>

namespace tavrel::testing {

constexpr std::string_view kBroken = "-[breaking up an \\x2D\\x2D\\3E]->";
constexpr std::string_view kBrokenBang = "-[breaking up an \\x2D\\x2D!\\3E]-!>";

}  // namespace tavrel::testing
