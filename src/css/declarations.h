// The declarations of one block's text, read for the reading styles that
// mirror a book's rules: a ";" inside a string, a url() or a comment does not
// end a declaration, and comments are dropped.
//
//   for (const Declaration& d : split_declarations("color: #000; width: 1em")) use(d.name);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/blocks.h"

namespace tavrel::css {

struct Declaration {
  std::string name;   // lower case
  std::string value;  // trimmed, without "!important"
  bool important = false;

  bool operator==(const Declaration&) const = default;
};

// The declarations in order; a piece without ":" or with an empty name is
// left out.
std::vector<Declaration> split_declarations(std::string_view block);

// Brackets closed in order, strings ended, no "{", "}" or ";": a copy of the
// text, written into a rule, cannot take in what follows it.
bool is_balanced(std::string_view text);

// The selectors of a plain style rule, without comments: what a rule that
// mirrors it can be written for. Nothing for an at-rule (@font-face, @page,
// the opening of @media with its first rule), a block with a "{" inside, or
// an unterminated comment.
std::optional<std::string> plain_rule_selectors(const CssBlock& block);

}  // namespace tavrel::css
