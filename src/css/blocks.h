// The cut of a book stylesheet into blocks, without a CSS parser: one pattern
// finds each run of selectors and the declarations up to the first "}" after
// its "{". Both stylesheet passes (font stack collection and the rewrite) use
// it, so they see the same blocks.
//
//   for (const CssBlock& block : split_blocks(stylesheet)) use(block.selectors);
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::css {

struct CssBlock {
  // From the start of a line up to the "{", trimmed of White_Space; comments
  // and stray text on the lines before a rule end up at its front.
  std::string selectors;
  // Between the "{" and the first "}", trimmed of White_Space.
  std::string declaration_block;

  bool operator==(const CssBlock&) const = default;
};

// The blocks in stylesheet order. Text outside every block (after a "}" on its
// line, after the last block) belongs to none.
std::vector<CssBlock> split_blocks(std::string_view stylesheet);

}  // namespace tavrel::css
