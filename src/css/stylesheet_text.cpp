/*
 * Strips a leading mark in place, then rebuilds the text in one pass only if a CR or form feed
 * remains.
 */
#include "css/stylesheet_text.h"

#include <string_view>

namespace tavrel::css {

std::string stylesheet_text(std::string text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (std::string_view(text).starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  if (text.find_first_of("\r\f") == std::string::npos) return text;
  std::string out;
  // Enough for the whole result, since no step writes more than it reads.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += '\n';
      // Skips the LF of a pair, so "a\r\n\r\nb" gives "a\n\nb", not four line feeds.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\f') {
      out += '\n';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tavrel::css
