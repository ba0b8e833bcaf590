/*
 * Splits the text of a CSS block into declarations and decides whether a block is a plain rule, by
 * scanning characters with no full CSS parser. The scans track quotes, brackets and comments, so
 * that a separator inside a string or a url() does not cut a value. plain_rule_selectors uses
 * is_balanced for its last check; split_declarations works independently of both.
 */
#include "css/declarations.h"

#include "base/ascii.h"
#include "css/white_space.h"

namespace tavrel::css {
namespace {

// Cuts at the first colon, so later ones, as in a web address, stay in the value. Text without a
// colon or a name is dropped; an empty value is kept.
void add_declaration(std::string_view text, std::vector<Declaration>& out) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return;
  Declaration d;
  d.name = ascii_lower(trim_white_space(text.substr(0, colon)));
  if (d.name.empty()) return;
  std::string_view value = trim_white_space(text.substr(colon + 1));
  // Only a last "!" followed by "important" counts, in either case and with blanks between: "red !
  // IMPORTANT" gives "red".
  if (const std::size_t bang = value.rfind('!');
      bang != std::string_view::npos &&
      ascii_lower(trim_white_space(value.substr(bang + 1))) == "important") {
    d.important = true;
    value = trim_white_space(value.substr(0, bang));
  }
  d.value = std::string(value);
  out.push_back(std::move(d));
}

}  // namespace

bool is_balanced(std::string_view text) {
  // The closers still awaited, innermost last.
  std::string open;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      // An escaped character neither closes a string nor counts as a bracket.
      ++i;
    } else if (quote) {
      if (c == quote) quote = 0;
      if (c == '\n') return false;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[') {
      open += c == '(' ? ')' : ']';
    } else if (c == ')' || c == ']') {
      if (open.empty() || open.back() != c) return false;
      open.pop_back();
    } else if (c == '{' || c == '}' || c == ';') {
      return false;
    }
  }
  return open.empty() && !quote;
}

std::vector<Declaration> split_declarations(std::string_view block) {
  std::vector<Declaration> out;
  std::string piece;
  char quote = 0;
  int depth = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const char c = block[i];
    if (quote) {
      piece += c;
      if (c == '\\' && i + 1 < block.size()) {
        piece += block[++i];
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '/' && i + 1 < block.size() && block[i + 1] == '*') {
      const std::size_t end = block.find("*/", i + 2);
      // An unclosed comment swallows the rest, but the piece before it is still added.
      if (end == std::string_view::npos) break;
      i = end + 1;
      piece += ' ';
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (c == ';' && depth == 0) {
      // Inside parentheses a ";" is part of the value, as in url(data:image/png;base64,...).
      add_declaration(piece, out);
      piece.clear();
      continue;
    }
    piece += c;
  }
  // The last declaration needs no ";".
  add_declaration(piece, out);
  return out;
}

std::optional<std::string> plain_rule_selectors(const CssBlock& block) {
  // split_blocks ends a block at the first "}", so an @media block carries its inner rule's "{" in
  // here.
  if (block.declaration_block.find('{') != std::string::npos) return std::nullopt;
  std::string selectors;
  const std::string_view text = block.selectors;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 1;
      selectors += ' ';
      continue;
    }
    selectors += text[i];
  }
  const std::string_view trimmed = trim_white_space(selectors);
  if (trimmed.empty() || trimmed.front() == '@' || !is_balanced(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace tavrel::css
