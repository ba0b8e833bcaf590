/*
 * Parses one rule selector and tests it against start tags. A single left-to-right pass over the
 * text builds the tag name and the attribute conditions, and the first syntax error ends it with a
 * message giving the byte offset reached. Names are lowered while parsing, whereas matching reads
 * the tag's bytes through the token's spans, so the input must be the one that was tokenized.
 */
#include "html/selector.h"

#include <fmt/format.h>

#include "base/ascii.h"

namespace tavrel::html {
namespace {

bool is_name_char(char c) {
  // Bytes from 0x80 up count as name characters, so UTF-8 names pass through whole.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

class SelectorParser {
 public:
  explicit SelectorParser(std::string_view text) : text_(text) {}

  Result<Selector> parse() {
    Selector selector;
    skip_space();
    if (p_ < text_.size() && text_[p_] == '*') {
      ++p_;
      selector.tag = "*";
    } else {
      selector.tag = ascii_lower(name());
    }
    if (selector.tag.empty()) return error("expected a tag name");
    while (p_ < text_.size() && text_[p_] == '[') {
      ++p_;
      skip_space();
      AttributeCondition condition{ascii_lower(name()), std::nullopt};
      if (condition.name.empty()) return error("expected an attribute name");
      skip_space();
      if (p_ < text_.size() && text_[p_] == '=') {
        ++p_;
        skip_space();
        auto value = attribute_value();
        if (!value) return fail(std::move(value.error()));
        condition.value = std::move(*value);
        skip_space();
      }
      if (p_ >= text_.size() || text_[p_] != ']') return error("expected ']'");
      ++p_;
      selector.attributes.push_back(std::move(condition));
    }
    skip_space();
    // Space is skipped only at the ends and inside brackets, so "img [src]" leaves the loop at the
    // space and fails here at offset 4.
    if (p_ != text_.size()) return error("unsupported syntax");
    return selector;
  }

 private:
  Failure error(std::string_view what) const {
    return fail(fmt::format("invalid selector \"{}\": {} at offset {}", text_, what, p_));
  }

  void skip_space() {
    while (p_ < text_.size() && is_html_space(text_[p_])) ++p_;
  }

  std::string_view name() {
    size_t begin = p_;
    while (p_ < text_.size() && is_name_char(text_[p_])) ++p_;
    return text_.substr(begin, p_ - begin);
  }

  Result<std::string> attribute_value() {
    if (p_ < text_.size() && (text_[p_] == '"' || text_[p_] == '\'')) {
      char quote = text_[p_++];
      std::string value;
      while (p_ < text_.size() && text_[p_] != quote) {
        // A backslash makes the next byte literal, even the quote: "a\"b" gives a"b.
        if (text_[p_] == '\\' && p_ + 1 < text_.size()) ++p_;
        value += text_[p_++];
      }
      if (p_ >= text_.size()) return error("unterminated string");
      ++p_;
      return value;
    }
    std::string value(name());
    if (value.empty()) return error("expected an attribute value");
    return value;
  }

  std::string_view text_;
  size_t p_ = 0;
};

}  // namespace

// All conditions must hold, and the search stops at the first attribute of a name, so id=x id=y
// does not match [id="y"].
bool Selector::matches(std::string_view input, const Token& token) const {
  if (tag != "*" && !equals_ignoring_case(token.name.in(input), tag)) return false;
  for (const AttributeCondition& condition : attributes) {
    const Attribute* found = nullptr;
    for (const Attribute& a : token.attributes) {
      if (equals_ignoring_case(a.name.in(input), condition.name)) {
        found = &a;
        break;
      }
    }
    if (!found) return false;
    // The value is compared undecoded, and an attribute without one yields an empty string, so
    // [alt=""] matches a bare alt.
    if (condition.value && found->unquoted_value(input) != *condition.value) return false;
  }
  return true;
}

Result<Selector> parse_selector(std::string_view text) { return SelectorParser(text).parse(); }

}  // namespace tavrel::html
