// ASCII case folding: A to Z become a to z and every other byte stays, as
// HTML tag and attribute names, file extensions and log directives compare.
// Bytes of multi-byte UTF-8 sequences are never letters here.
//
//   ascii_lower("IMG")  // "img"
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace tavrel
