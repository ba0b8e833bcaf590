// Word wrapping for the help, which fits the terminal it is shown on.
//
//   wrap_text("one two three", 2, 9) == "  one\n  two\n  three"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

// `text` with every line indented by `indent` spaces and broken between
// words so that no line is wider than `width` columns, counted in code
// points. A word that is wider on its own (a long web address) is never
// split: it stands whole on a line of its own. Each line of `text` is a
// paragraph of its own; an empty one stays empty, without the indentation.
// The result has no final line feed.
std::string wrap_text(std::string_view text, std::size_t indent, std::size_t width);

}  // namespace tavrel
