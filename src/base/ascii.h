// ASCII character classes and case folding, as HTML, CSS, URLs, file
// extensions and log directives use them: A to Z become a to z and every
// other byte stays. Bytes of multi-byte UTF-8 sequences are never letters,
// digits or spaces here.
//
//   ascii_lower("IMG")                     // "img"
//   equals_ignoring_case("Body", "body")   // true
//   hex_digit_value('F')                   // 15
#pragma once

#include <cstddef>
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

// Whether every byte of `text` is ASCII (below 0x80).
constexpr bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 0 to 15, or -1 for a byte that is no hexadecimal digit.
constexpr int hex_digit_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The white space of HTML and CSS: space, tab, line feed, form feed and
// carriage return.
constexpr bool is_html_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// `text` without the HTML white space at its ends.
constexpr std::string_view trim_html_space(std::string_view text) {
  while (!text.empty() && is_html_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_html_space(text.back())) text.remove_suffix(1);
  return text;
}

// `text` with its runs of XML white space (space, tab, line feed, carriage
// return) made one space, and none at its ends: a title as it reads.
inline std::string collapse_xml_space(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Whether `list`, words separated by HTML white space (as in a class or
// properties attribute), holds `word`.
constexpr bool has_html_word(std::string_view list, std::string_view word) {
  for (std::size_t p = 0; p < list.size();) {
    while (p < list.size() && is_html_space(list[p])) ++p;
    std::size_t end = p;
    while (end < list.size() && !is_html_space(list[end])) ++end;
    if (list.substr(p, end - p) == word) return true;
    p = end;
  }
  return false;
}

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace tavrel
