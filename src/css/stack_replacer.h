// The compiled forms of font stack replacement: StackReplacer is
// replace_font_stacks for one list of stacks and one value, and
// FontStackReplacement is rules 7 and 8 for one stylesheet's FontStacks and
// options, so that the stylesheet rewrite builds their patterns once and
// reuses them for every block.
//
//   FontStackReplacement replacement(options, font_stacks);
//   if (auto changed = replacement.apply(declarations)) declarations = *changed;
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "css/font_stacks.h"
#include "css/pattern.h"

namespace tavrel::css {

class StackReplacer {
 public:
  StackReplacer(std::span<const std::string> stacks, std::string_view value);

  // nullopt when no declaration names one of the stacks.
  std::optional<std::string> replace(std::string_view text) const;

 private:
  // Absent when there is nothing that could match.
  std::optional<Pattern> pattern_;
  std::optional<Template> template_;
};

class FontStackReplacement {
 public:
  FontStackReplacement(const ConvertCommand& options, const FontStacks& font_stacks);

  // nullopt when neither rule changed anything.
  std::optional<std::string> apply(std::string_view declarations) const;

 private:
  std::optional<StackReplacer> base_;
  std::optional<StackReplacer> monospace_;
};

}  // namespace tavrel::css
