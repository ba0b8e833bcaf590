#include "css/stack_replacer.h"

#include <vector>

#include "base/utf8.h"
#include "css/white_space.h"

namespace tavrel::css {

StackReplacer::StackReplacer(std::span<const std::string> stacks, std::string_view value) {
  std::string alternatives;
  for (const std::string& stack : stacks) {
    // NOTE: the engine only takes UTF-8 patterns. Stylesheets are checked to
    // be UTF-8 before they get here, so this only guards against misuse.
    if (!is_valid_utf8(stack)) continue;
    if (!alternatives.empty()) alternatives += '|';
    alternatives += escape_literal(stack);
  }
  if (alternatives.empty()) return;
  std::string source =
      with_unicode_white_space(R"((?m)^(?P<indent>\s*)font-family:\s*(?P<stack>()");
  source += alternatives;
  source += with_unicode_white_space(R"())\s*;?$)");
  pattern_.emplace(source, "font-family:");
  template_.emplace(*pattern_, "${indent}font-family: " + escape_template(value) +
                                   "; /* was font-family: ${stack} */ /* tavrel */");
}

std::optional<std::string> StackReplacer::replace(std::string_view text) const {
  if (!pattern_) return std::nullopt;
  return pattern_->replace_all(text, *template_);
}

namespace {

const std::set<std::string>& stacks_of(const FontStacks& font_stacks, FontClass font_class) {
  static const std::set<std::string> kNone;
  auto it = font_stacks.find(font_class);
  return it == font_stacks.end() ? kNone : it->second;
}

// The replacer that `mode` asks for with `stacks`, if any.
std::optional<StackReplacer> replacer_for(FontStackReplacementMode mode,
                                          const std::vector<std::string>& stacks,
                                          std::string_view value) {
  switch (mode) {
    case FontStackReplacementMode::Never:
      return std::nullopt;
    case FontStackReplacementMode::IfOne:
      if (stacks.size() != 1) return std::nullopt;
      break;
    case FontStackReplacementMode::Always:
      if (stacks.empty()) return std::nullopt;
      break;
  }
  return StackReplacer(stacks, value);
}

}  // namespace

FontStackReplacement::FontStackReplacement(const ConvertCommand& options,
                                           const FontStacks& font_stacks) {
  const auto& serif = stacks_of(font_stacks, FontClass::Serif);
  const auto& sans_serif = stacks_of(font_stacks, FontClass::SansSerif);
  std::vector<std::string> base(serif.begin(), serif.end());
  for (const std::string& stack : sans_serif) {
    if (!serif.contains(stack)) base.push_back(stack);
  }
  base_ = replacer_for(options.replace_serif_and_sans_serif, base, "var(--base-font-family)");

  const auto& monospace = stacks_of(font_stacks, FontClass::Monospace);
  monospace_ = replacer_for(options.replace_monospace,
                            std::vector<std::string>(monospace.begin(), monospace.end()),
                            "var(--monospace-font-family)");
}

std::optional<std::string> FontStackReplacement::apply(std::string_view declarations) const {
  std::optional<std::string> changed;
  if (base_) changed = base_->replace(declarations);
  if (monospace_) {
    if (auto again = monospace_->replace(changed ? std::string_view(*changed) : declarations)) {
      changed = std::move(again);
    }
  }
  return changed;
}

}  // namespace tavrel::css
