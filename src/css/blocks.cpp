#include "css/blocks.h"

#include "css/pattern.h"
#include "css/white_space.h"

namespace tavrel::css {

namespace {

const Pattern& block_pattern() {
  static const Pattern kBlock(
      with_unicode_white_space(R"((?m)^(?P<selectors>[^{]+)\s*\{(?P<declaration_block>[^}]*)\})"),
      "{");
  return kBlock;
}

}  // namespace

std::vector<CssBlock> split_blocks(std::string_view stylesheet) {
  std::vector<CssBlock> blocks;
  // NOTE: the groups are cut out of the whole match by hand, because the
  // engine's group search is many times slower than its match search on a
  // block that spans a whole large stylesheet. The cut is the same: the
  // selectors hold no "{", so the first "{" opens the declarations and the
  // match's last character closes them; where the selectors end and the
  // White_Space before the "{" begins does not matter after the trim.
  block_pattern().for_each_whole_match(stylesheet, [&](std::string_view match) {
    const std::size_t open = match.find('{');
    blocks.push_back(
        {std::string(trim_white_space(match.substr(0, open))),
         std::string(trim_white_space(match.substr(open + 1, match.size() - open - 2)))});
  });
  return blocks;
}

}  // namespace tavrel::css
