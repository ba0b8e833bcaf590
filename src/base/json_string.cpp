/*
 * Takes one code point at a time off the front of the text and appends its ASCII form.
 */
#include "base/json_string.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace tavrel {
namespace {

void append_escape(std::string& out, char32_t unit) {
  out += fmt::format("\\u{:04x}", static_cast<unsigned>(unit));
}

}  // namespace

std::string json_string_literal(std::string_view utf8) {
  std::string out = "\"";
  while (!utf8.empty()) {
    char32_t c = 0;
    std::size_t length = utf8_sequence_length(utf8, &c);
    if (length == 0) {
      length = utf8_invalid_length(utf8);
      c = 0xfffd;
    }
    utf8.remove_prefix(length);
    // Tested before the printable range, which holds both characters and would let them out bare.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '<' && c != '>' && c != '&') {
      out += static_cast<char>(c);
    } else if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      append_escape(out, 0xd800 + (v >> 10));
      append_escape(out, 0xdc00 + (v & 0x3ff));
    } else {
      append_escape(out, c);
    }
  }
  out += '"';
  return out;
}

}  // namespace tavrel
