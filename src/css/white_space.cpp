#include "css/white_space.h"

#include "base/utf8.h"

namespace tavrel::css {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// Length of the White_Space character that ends `text`, or 0.
std::size_t trailing_white_space_length(std::string_view text) {
  std::size_t start = text.size();
  // A sequence is at most four bytes: step back over continuation bytes.
  while (start > 0 && text.size() - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  char32_t c = 0;
  std::size_t length = utf8_sequence_length(text.substr(start), &c);
  if (length == 0 || start + length != text.size() || !is_white_space(c)) return 0;
  return length;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    char32_t c = 0;
    std::size_t length = utf8_sequence_length(text, &c);
    if (length == 0 || !is_white_space(c)) break;
    text.remove_prefix(length);
  }
  while (std::size_t length = trailing_white_space_length(text)) text.remove_suffix(length);
  return text;
}

}  // namespace tavrel::css
