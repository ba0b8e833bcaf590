#include "css/blocks.h"

#include "css/pattern.h"
#include "css/white_space.h"

namespace tavrel::css {

namespace {

struct BlockPattern {
  Pattern pattern{
      with_unicode_white_space(R"((?m)^(?P<selectors>[^{]+)\s*\{(?P<declaration_block>[^}]*)\})"),
      "{"};
  int selectors = pattern.group("selectors");
  int declaration_block = pattern.group("declaration_block");
};

const BlockPattern& block_pattern() {
  static const BlockPattern kBlock;
  return kBlock;
}

}  // namespace

std::vector<CssBlock> split_blocks(std::string_view stylesheet) {
  const BlockPattern& block = block_pattern();
  std::vector<CssBlock> blocks;
  block.pattern.for_each_match(stylesheet, [&](std::span<const std::string_view> groups) {
    blocks.push_back({std::string(trim_white_space(groups[block.selectors])),
                      std::string(trim_white_space(groups[block.declaration_block]))});
  });
  return blocks;
}

}  // namespace tavrel::css
