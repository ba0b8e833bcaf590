/*
 * Finds the font stacks in a stylesheet's blocks and groups them by class, and swaps given stacks
 * for another value. Collection runs one shared pattern over each block's declarations;
 * replacement is left to StackReplacer.
 */
#include "css/font_stacks.h"

#include <unordered_set>

#include "css/blocks.h"
#include "css/font_classes.h"
#include "css/pattern.h"
#include "css/stack_replacer.h"

namespace tavrel::css {

namespace {

struct CollectionPattern {
  // The lazy group stops at the first line end that fits, so `font-family: Arial` without a ";"
  // does not take in the next line.
  Pattern pattern{with_unicode_white_space(R"((?m)^(?:\s*)font-family:\s*(?P<stack>[^;]+?);?$)"),
                  "font-family:"};
  // Members are initialised in declaration order, so `pattern` has to stay above `stack`.
  int stack = pattern.group("stack");
};

const CollectionPattern& collection_pattern() {
  static const CollectionPattern kCollection;
  return kCollection;
}

}  // namespace

FontStacks collect_font_stacks(std::string_view stylesheet) {
  const CollectionPattern& collection = collection_pattern();
  FontStacks font_stacks;
  // `seen` holds views of the blocks' text, so the blocks must outlive it.
  const std::vector<CssBlock> blocks = split_blocks(stylesheet);
  // Books repeat their few stacks in many blocks; each is classified once.
  std::unordered_set<std::string_view> seen;
  for (const CssBlock& block : blocks) {
    if (block.selectors == "@font-face") continue;
    collection.pattern.for_each_match(block.declaration_block,
                                      [&](std::span<const std::string_view> groups) {
                                        const std::string_view stack = groups[collection.stack];
                                        if (seen.insert(stack).second)
                                          font_stacks[classify_font_stack(stack)].emplace(stack);
                                      });
  }
  return font_stacks;
}

std::string replace_font_stacks(std::string_view text, const std::vector<std::string>& stacks,
                                std::string_view value) {
  auto changed = StackReplacer(stacks, value).replace(text);
  return changed ? std::move(*changed) : std::string(text);
}

}  // namespace tavrel::css
