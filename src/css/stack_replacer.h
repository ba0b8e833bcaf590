// The prepared forms of font stack replacement: StackReplacer is
// replace_font_stacks for one list of stacks and one value, and
// FontStackReplacement puts the reader's base family in place of the serif and
// sans-serif stacks and the reader's monospace family in place of the
// monospace stacks, as the two modes ask, for one stylesheet's FontStacks. The
// stylesheet rewrite prepares them once and reuses them for every block.
//
//   FontStackReplacement replacement({.serif_and_sans_serif = mode, .monospace = mode}, stacks);
//   if (auto changed = replacement.apply(declarations)) declarations = *changed;
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "css/font_stacks.h"

namespace tavrel::css {

// Finds the declaration lines that the pattern
// "(?m)^(?P<indent>\s*)font-family:\s*(?P<stack>S1|S2|...)\s*;?$" (each stack
// escaped to match itself, alternatives in the order given) would match, by
// hand, and compares the stack with the given ones as plain text: a book's
// stacks are never compiled into a pattern, so no length or number of them
// can make one fail.
class StackReplacer {
 public:
  StackReplacer(std::span<const std::string> stacks, std::string_view value);

  // nullopt when no declaration names one of the stacks.
  std::optional<std::string> replace(std::string_view text) const;

 private:
  struct Match {
    std::size_t stack;  // index into stacks_
    std::size_t end;    // where the whole match ends
  };
  struct Variant {
    std::size_t order;
    std::size_t suffix_length;  // the White_Space after the core
  };

  std::optional<Match> match_after_colon(std::string_view text, std::size_t from) const;
  std::optional<std::size_t> best_plain(std::string_view text, std::size_t at) const;
  std::optional<std::size_t> best_odd(std::string_view text, std::size_t at) const;

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };

  std::vector<std::string> stacks_;
  // Stacks that begin with a character other than White_Space and hold no
  // line feed (every stack that collection classes as a family), by their
  // text without trailing White_Space, the "core".
  std::unordered_map<std::string, std::vector<Variant>, Hash, std::equal_to<>> plain_;
  // The rest, in order: tried one by one at every length of the White_Space
  // before the stack. Collection only yields them as single White_Space
  // characters, which it never classes, so they never come from a book.
  std::vector<std::size_t> odd_;
  // Whether an odd stack is empty or begins with White_Space.
  bool odd_may_start_in_white_space_ = false;
  std::string value_;
};

class FontStackReplacement {
 public:
  // A stack whose first family is in `kept_families` (keys of
  // font_family_key: the faces the book embeds) is never replaced; the
  // modes still count it.
  FontStackReplacement(FontStackReplacementModes modes, const FontStacks& font_stacks,
                       const std::set<std::string>& kept_families = {});

  // nullopt when neither replacement changed anything.
  std::optional<std::string> apply(std::string_view declarations) const;

 private:
  std::optional<StackReplacer> base_;
  std::optional<StackReplacer> monospace_;
};

}  // namespace tavrel::css
