#include "css/value_check.h"

#include <fmt/format.h>

#include <vector>

namespace tavrel::css {
namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool is_refused(char c) { return c == ';' || c == '{' || c == '}' || c == '<'; }

}  // namespace

std::optional<std::string> value_fault(std::string_view value) {
  // Refused wherever they stand, so the structure below need not look.
  for (const char c : value) {
    if (is_control(c)) return "a control character";
    if (is_refused(c)) return fmt::format("'{}'", c);
  }
  std::vector<char> open;  // the brackets not yet closed, innermost last
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"' || c == '\'') {
      // A string, escapes and all, up to its own quote.
      for (++i; i < value.size() && value[i] != c; ++i) {
        if (value[i] == '\\') ++i;
      }
      if (i >= value.size()) return "an unclosed string";
    } else if (c == '\\') {
      // An escape takes the next character: the stylesheet's own ';' when
      // the backslash is the last.
      if (++i == value.size()) return "a '\\' at its end";
    } else if (c == '/' && i + 1 < value.size() && value[i + 1] == '*') {
      const std::size_t end = value.find("*/", i + 2);
      if (end == std::string_view::npos) return "an unclosed comment";
      i = end + 1;
    } else if (c == '(' || c == '[') {
      open.push_back(c);
    } else if (c == ')' || c == ']') {
      const char opening = c == ')' ? '(' : '[';
      if (open.empty() || open.back() != opening) return fmt::format("an unmatched '{}'", c);
      open.pop_back();
    }
  }
  if (!open.empty()) return fmt::format("an unclosed '{}'", open.back());
  return std::nullopt;
}

}  // namespace tavrel::css
