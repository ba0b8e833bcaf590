// The stylesheet rewrite on arbitrary valid UTF-8 (other inputs are skipped:
// the program decodes style.css before it gets here): collecting the font
// stacks and rewriting must not crash, and the rewrite yields valid UTF-8.
// The first byte picks the two replacement modes, so every mode is reached.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "css/font_stacks.h"
#include "css/rules.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view stylesheet(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!is_valid_utf8(stylesheet)) return -1;  // keeps it out of the corpus

  constexpr css::FontStackReplacementMode kModes[] = {css::FontStackReplacementMode::Never,
                                                      css::FontStackReplacementMode::IfOne,
                                                      css::FontStackReplacementMode::Always};
  const css::FontStackReplacementModes modes{kModes[data[0] % 3], kModes[(data[0] / 3) % 3]};

  const css::FontStacks stacks = css::collect_font_stacks(stylesheet);
  for (const auto& [font_class, texts] : stacks) {
    if (texts.empty()) std::abort();
  }
  const std::string rewritten = css::rewrite_stylesheet(stylesheet, modes, stacks);
  if (!is_valid_utf8(rewritten)) std::abort();
  return 0;
}
