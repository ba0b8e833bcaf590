#include "css/urls.h"

#include <algorithm>
#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavrel::css {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_newline(char c) { return c == '\n' || c == '\r' || c == '\f'; }

// A character that continues a name, so that "url(" right after it is part
// of another function's name (such as "myurl(").
bool continues_name(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || u >= 0x80 || c == '\\';
}

// Characters that make an unquoted URL malformed.
bool is_non_printable(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x08 || u == 0x0b || (u >= 0x0e && u <= 0x1f) || u == 0x7f;
}

// Past "\r\n" or any single newline character at `at`.
std::size_t skip_newline(std::string_view text, std::size_t at) {
  if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') return at + 2;
  return at + 1;
}

// The escape whose backslash is at `at - 1` (not followed by a newline),
// appended to `out`; returns the position after it.
std::size_t decode_escape(std::string_view text, std::size_t at, std::string& out) {
  if (at == text.size()) {
    append_utf8(out, kReplacement);
    return at;
  }
  if (hex_digit_value(text[at]) < 0) {
    out += text[at];  // a byte of a multi-byte character: the rest follows as it is
    return at + 1;
  }
  char32_t value = 0;
  std::size_t i = at;
  while (i < text.size() && i - at < 6 && hex_digit_value(text[i]) >= 0) {
    value = value * 16 + static_cast<char32_t>(hex_digit_value(text[i]));
    ++i;
  }
  if (i < text.size() && is_html_space(text[i])) i = skip_newline(text, i);
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) value = kReplacement;
  append_utf8(out, value);
  return i;
}

// The string that starts with the quote at `at`: its decoded text and the
// position after its closing quote, or nothing when it is unclosed (a newline
// or the end of the text comes first).
struct Quoted {
  std::string text;
  std::size_t end;
};
std::optional<Quoted> read_string(std::string_view text, std::size_t at) {
  const char quote = text[at];
  Quoted s{{}, 0};
  std::size_t i = at + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == quote) {
      s.end = i + 1;
      return s;
    }
    if (is_newline(c)) return std::nullopt;
    if (c == '\\') {
      if (i + 1 < text.size() && is_newline(text[i + 1])) {
        i = skip_newline(text, i + 1);  // a line continuation
      } else {
        i = decode_escape(text, i + 1, s.text);
      }
      continue;
    }
    s.text += c;
    ++i;
  }
  return std::nullopt;
}

std::size_t skip_html_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_html_space(text[i])) ++i;
  return i;
}

// The rest of a malformed unquoted URL, as CSS skips it: up to and past the
// next ")" that is not escaped.
std::size_t skip_bad_url(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] != ')') i += text[i] == '\\' ? 2 : 1;
  return std::min(i + 1, text.size());
}

// The reference whose "url(" starts at `at`, or nothing when it is malformed;
// `next` is where scanning goes on.
struct Read {
  std::optional<UrlReference> url;
  std::size_t next;
};
Read read_url(std::string_view text, std::size_t at) {
  std::size_t i = skip_html_space(text, at + 4);
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
    // A function with a string argument: when it is no URL, what follows
    // "url(" is read as any other text.
    auto s = read_string(text, i);
    if (!s) return {std::nullopt, at + 4};
    i = skip_html_space(text, s->end);
    if (i == text.size() || text[i] != ')') return {std::nullopt, at + 4};
    return {UrlReference{at, i + 1, std::move(s->text)}, i + 1};
  }
  std::string value;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ')') return {UrlReference{at, i + 1, std::move(value)}, i + 1};
    if (is_html_space(c)) {
      i = skip_html_space(text, i);
      if (i < text.size() && text[i] == ')') {
        return {UrlReference{at, i + 1, std::move(value)}, i + 1};
      }
      return {std::nullopt, skip_bad_url(text, i)};
    }
    if (c == '"' || c == '\'' || c == '(' || is_non_printable(c)) {
      return {std::nullopt, skip_bad_url(text, i)};
    }
    if (c == '\\') {
      if (i + 1 == text.size() || is_newline(text[i + 1])) {
        return {std::nullopt, skip_bad_url(text, i + 1)};
      }
      i = decode_escape(text, i + 1, value);
      continue;
    }
    value += c;
    ++i;
  }
  return {std::nullopt, text.size()};
}

bool starts_url(std::string_view text, std::size_t i) {
  if (text.size() - i < 4 || text[i + 3] != '(') return false;
  if (ascii_lower(text[i]) != 'u' || ascii_lower(text[i + 1]) != 'r' ||
      ascii_lower(text[i + 2]) != 'l') {
    return false;
  }
  return i == 0 || !continues_name(text[i - 1]);
}

}  // namespace

std::vector<UrlReference> find_url_references(std::string_view stylesheet) {
  std::vector<UrlReference> found;
  const std::string_view t = stylesheet;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      const std::size_t close = t.find("*/", i + 2);
      i = close == std::string_view::npos ? t.size() : close + 2;
    } else if (c == '"' || c == '\'') {
      // Skipped whole; an unclosed string ends at its line, as CSS ends it.
      std::size_t j = i + 1;
      while (j < t.size() && t[j] != c && !is_newline(t[j])) {
        if (t[j] != '\\') {
          ++j;
        } else if (j + 1 < t.size() && is_newline(t[j + 1])) {
          j = skip_newline(t, j + 1);
        } else {
          j += 2;
        }
      }
      i = j + 1;
    } else if (c == '\\') {
      i += 2;  // an escaped character is never the start of anything
    } else if (starts_url(t, i)) {
      Read read = read_url(t, i);
      if (read.url) found.push_back(std::move(*read.url));
      i = read.next;
    } else {
      ++i;
    }
  }
  return found;
}

}  // namespace tavrel::css
