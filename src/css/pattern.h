// The regular expressions of the stylesheet code: UTF-8, leftmost-first,
// linear time (so no stylesheet can make a search hang), with named groups
// and one replace-all whose templates insert named groups. The engine stays
// inside pattern.cpp.
//
//   static const Pattern kRule(with_unicode_white_space(R"((?m)^(?P<indent>\s*)top:\s*0;?$)"));
//   static const Template kMarked(kRule, "${indent}top: 0; /* tavrel */");
//   if (auto changed = kRule.replace_all(text, kMarked)) text = *changed;
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::css {

// `source` with every `\s` replaced by the Unicode White_Space class
// (white_space_class()); other escapes are copied as they are.
std::string with_unicode_white_space(std::string_view source);

// `text` escaped so that each of its characters matches itself (the tests'
// reference for font stack replacement).
std::string escape_literal(std::string_view text);

class Template;

class Pattern {
 public:
  // A source that does not compile ends the process (internal_error): no
  // book text is ever compiled into a pattern, so no input can get there.
  // `required` is a literal that every match contains: a text without it is
  // not searched at all, which spares most short texts the engine's overhead.
  explicit Pattern(std::string_view source, std::string_view required = {});
  ~Pattern();
  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Index of the named group, or nullopt when the pattern has none of that name.
  std::optional<int> group_index(std::string_view name) const;
  // Index of a named group the pattern is known to have; ends the process
  // when it has none of that name.
  int group(std::string_view name) const;
  // Number of groups, the whole match (group 0) included.
  int group_count() const;

  // Calls `on_match` for every match, left to right, never overlapping, with
  // the texts of all groups (views into `text`; empty for a group that took no
  // part). After an empty match the search goes on one character later, and
  // an empty match right where the previous match ended is skipped.
  void for_each_match(std::string_view text,
                      const std::function<void(std::span<const std::string_view>)>& on_match) const;

  // for_each_match with the whole match only, which spares the engine the
  // slower search for the groups.
  void for_each_whole_match(std::string_view text,
                            const std::function<void(std::string_view)>& on_match) const;

  // `text` with every match replaced by `replacement` expanded for it and the
  // text between matches copied unchanged; nullopt when nothing matched, so
  // that the caller can keep its text without a copy.
  std::optional<std::string> replace_all(std::string_view text, const Template& replacement) const;
  // The same with each match's replacement written by `replace` from the
  // match's groups.
  using Replacer = std::function<void(std::span<const std::string_view>, std::string&)>;
  std::optional<std::string> replace_all(std::string_view text, const Replacer& replace) const;

 private:
  // The one match loop behind for_each_match and replace_all (pattern.cpp).
  template <class OnMatch>
  void search_all(std::string_view text, int group_count, OnMatch&& on_match) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A replacement text for one pattern. "${name}" inserts the named group;
// "$name" does too, the name being the longest run of ASCII letters, digits
// and underscores; a name of digits only is a group number; "$$" is a dollar
// sign, and a dollar sign followed by nothing of that kind is itself. A name
// the pattern does not have inserts nothing.
class Template {
 public:
  Template(const Pattern& pattern, std::string_view text);

  void expand(std::span<const std::string_view> groups, std::string& out) const;

 private:
  struct Piece {
    std::string literal;
    int group = -1;  // -1: the piece is its literal
  };
  std::vector<Piece> pieces_;
};

// A dollar sign in `text` doubled, so that a template shows `text` as it is.
std::string escape_template(std::string_view text);

}  // namespace tavrel::css
