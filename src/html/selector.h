// The selectors the rewriter's rules are written in: a type selector (or "*"
// for any element) followed by attribute selectors, `[name]` or
// `[name="value"]` (also single quotes or an unquoted identifier), e.g.
// link[href="style.css"][rel="stylesheet"] or *[id].
// Tag and attribute names match ASCII-case-insensitively, values exactly.
//
//   auto selector = parse_selector("img[src]");
//   if (!selector) return fail(std::move(selector.error()));
//   if (selector->matches(input, token)) ...
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "html/tokenizer.h"

namespace tavrel::html {

struct AttributeCondition {
  std::string name;                  // ASCII lower case
  std::optional<std::string> value;  // nothing for [name]
};

struct Selector {
  std::string tag;  // ASCII lower case, or "*"
  std::vector<AttributeCondition> attributes;

  // Whether the start tag `token` of `input` matches. Of duplicate
  // attributes the first counts.
  bool matches(std::string_view input, const Token& token) const;
};

[[nodiscard]] Result<Selector> parse_selector(std::string_view text);

}  // namespace tavrel::html
