/*
 * Builds indented copies of text, with indent_lines adding only the first indent itself.
 */
#include "base/indent.h"

#include <algorithm>

namespace tavrel {

std::string indent_continuations(std::string_view text, std::string_view indent) {
  // Counting line feeds first gives the exact final size: "a\nb" with four spaces needs 3 + 1 * 4
  // = 7 bytes.
  const auto line_feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  std::string out;
  out.reserve(text.size() + line_feeds * indent.size());
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

std::string indent_lines(std::string_view text, std::string_view indent) {
  std::string out(indent);
  out += indent_continuations(text, indent);
  return out;
}

}  // namespace tavrel
