/*
 * Decodes character references in one pass from left to right, appending to a separate string.
 * Decoded text is not scanned again, so "&amp;lt;" gives "&lt;" and not "<". What matches no known
 * form is copied as written.
 */
#include "html/attribute_text.h"

#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavrel::html {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The semicolon is part of each key, so no key is a prefix of another and their order does not
// matter. Matching is case-sensitive.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kNamed = {{
    {"Tab;", "\t"},
    {"NewLine;", "\n"},
    {"colon;", ":"},
    {"semi;", ";"},
    {"fjlig;", "fj"},
    {"amp;", "&"},
    {"lt;", "<"},
    {"gt;", ">"},
    {"quot;", "\""},
    {"apos;", "'"},
}};

// The numeric reference at `p` (just past "&#"), decoded into `out`; where
// it ends, or `p` itself when no digit follows.
std::size_t numeric_reference(std::string_view text, std::size_t p, std::string& out) {
  const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
  std::size_t q = hex ? p + 1 : p;
  const std::size_t digits = q;
  unsigned long value = 0;
  while (q < text.size() && (hex ? is_ascii_hex_digit(text[q]) : is_ascii_digit(text[q]))) {
    // Once past 0x10FFFF the value stops growing, so a long run of digits cannot overflow it, yet
    // the digits are still consumed. "&#99999999;" stops at 9999999 and becomes one U+FFFD.
    if (value <= 0x10FFFF)
      value = value * (hex ? 16 : 10) + static_cast<unsigned>(hex_digit_value(text[q]));
    ++q;
  }
  // Returns `p` and not `q`, so that the "x" of a bare "&#x" is not swallowed.
  if (q == digits) return p;
  // The semicolon is optional: "&#58" alone gives ":".
  if (q < text.size() && text[q] == ';') ++q;
  const bool replaced = value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF);
  append_utf8(out, replaced ? kReplacement : static_cast<char32_t>(value));
  return q;
}

}  // namespace

std::string decoded_for_checks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t p = 0; p < text.size();) {
    const char c = text[p];
    if (c == '\0') {
      append_utf8(out, kReplacement);
      ++p;
      continue;
    }
    if (c != '&') {
      out += c;
      ++p;
      continue;
    }
    const std::string_view rest = text.substr(p + 1);
    if (rest.starts_with('#')) {
      const std::size_t end = numeric_reference(text, p + 2, out);
      if (end != p + 2) {
        p = end;
        continue;
      }
    } else {
      bool named = false;
      for (const auto& [name, value] : kNamed) {
        if (!rest.starts_with(name)) continue;
        out += value;
        p += 1 + name.size();
        named = true;
        break;
      }
      if (named) continue;
    }
    // Steps over the ampersand only, so what follows is examined afresh: "&&lt;" gives "&<".
    out += '&';
    ++p;
  }
  return out;
}

}  // namespace tavrel::html
