#include "css/stack_replacer.h"

#include <vector>

#include "base/utf8.h"
#include "css/font_faces.h"
#include "css/white_space.h"

namespace tavrel::css {
namespace {

constexpr std::string_view kProperty = "font-family:";

// Length of the White_Space character at `at`, or 0 (also at the end and at
// invalid UTF-8, which counts as text).
std::size_t white_space_length(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return (byte >= 0x09 && byte <= 0x0D) || byte == ' ' ? 1 : 0;
  char32_t c = 0;
  const std::size_t length = utf8_sequence_length(text.substr(at), &c);
  return length > 0 && is_white_space(c) ? length : 0;
}

// Length of the character at `at` (an invalid byte counts as one).
std::size_t character_length(std::string_view text, std::size_t at) {
  const std::size_t length = utf8_sequence_length(text.substr(at), nullptr);
  return length == 0 ? 1 : length;
}

// The end of the White_Space run that starts at `at`.
std::size_t skip_white_space(std::string_view text, std::size_t at) {
  while (std::size_t length = white_space_length(text, at)) at += length;
  return at;
}

// Whether "$" holds at `at`: the end of the text or a line feed.
bool at_line_end(std::string_view text, std::size_t at) {
  return at == text.size() || text[at] == '\n';
}

// Where "\s*;?$" matches from `at` (greedy, as the engine takes it), or
// nullopt when it does not match there.
std::optional<std::size_t> end_of_tail(std::string_view text, std::size_t at) {
  const std::size_t run_end = skip_white_space(text, at);
  if (run_end < text.size() && text[run_end] == ';' && at_line_end(text, run_end + 1)) {
    return run_end + 1;
  }
  if (run_end == text.size()) return run_end;
  // Giving back White_Space until a line feed is next: the last one of the run.
  const std::size_t line_feed = text.substr(at, run_end - at).rfind('\n');
  if (line_feed == std::string_view::npos) return std::nullopt;
  return at + line_feed;
}

// The end of the last character of text[from, to) that is not White_Space,
// or `from` when there is none.
std::size_t end_of_last_text(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t last = from;
  std::size_t at = from;
  while (at < to) {
    if (std::size_t length = white_space_length(text, at)) {
      at += length;
    } else {
      at += character_length(text, at);
      last = at;
    }
  }
  return last < to ? last : to;
}

// Where the next line starts at or after `at`, or npos.
std::size_t next_line_start(std::string_view text, std::size_t at) {
  if (at == 0 || text[at - 1] == '\n') return at;
  const std::size_t line_feed = text.find('\n', at);
  return line_feed == std::string_view::npos ? std::string_view::npos : line_feed + 1;
}

// A stack as it may stand inside the comment "/* was font-family: ... */":
// a "*/" in it (harmless in a quoted name) would end the comment early.
void append_in_comment(std::string& out, std::string_view stack) {
  std::size_t copied = 0;
  for (std::size_t at = stack.find("*/"); at != std::string_view::npos;
       at = stack.find("*/", at + 2)) {
    out.append(stack.substr(copied, at + 1 - copied));
    out += '\\';
    copied = at + 1;
  }
  out.append(stack.substr(copied));
}

}  // namespace

StackReplacer::StackReplacer(std::span<const std::string> stacks, std::string_view value)
    : stacks_(stacks.begin(), stacks.end()), value_(value) {
  for (std::size_t i = 0; i < stacks_.size(); ++i) {
    const std::string_view stack = stacks_[i];
    if (!stack.empty() && white_space_length(stack, 0) == 0 &&
        stack.find('\n') == std::string_view::npos) {
      const std::size_t core = end_of_last_text(stack, 0, stack.size());
      plain_[std::string(stack.substr(0, core))].push_back({i, stack.size() - core});
    } else {
      odd_.push_back(i);
      if (stack.empty() || white_space_length(stack, 0) > 0) odd_may_start_in_white_space_ = true;
    }
  }
}

// The first plain stack that matches at `at` (a character other than
// White_Space) and is followed by "\s*;?$". Such a stack ends where only
// White_Space, or White_Space and a final ";", is left of its line, so its
// core is the line up to its last text or up to the text before that ";".
std::optional<std::size_t> StackReplacer::best_plain(std::string_view text, std::size_t at) const {
  if (plain_.empty()) return std::nullopt;
  std::size_t line_end = text.find('\n', at);
  if (line_end == std::string_view::npos) line_end = text.size();
  std::optional<std::size_t> best;
  auto consider = [&](std::size_t core_end, std::size_t limit) {
    if (core_end == at) return;
    auto found = plain_.find(text.substr(at, core_end - at));
    if (found == plain_.end()) return;
    for (const Variant& variant : found->second) {
      if (best && *best < variant.order) continue;
      const std::string_view stack = stacks_[variant.order];
      const std::string_view suffix = stack.substr(stack.size() - variant.suffix_length);
      if (core_end + suffix.size() <= limit && text.substr(core_end).starts_with(suffix)) {
        best = variant.order;
      }
    }
  };
  consider(end_of_last_text(text, at, line_end), line_end);
  if (line_end > at && text[line_end - 1] == ';') {
    consider(end_of_last_text(text, at, line_end - 1), line_end - 1);
  }
  return best;
}

// The first odd stack that matches at `at` and is followed by "\s*;?$".
std::optional<std::size_t> StackReplacer::best_odd(std::string_view text, std::size_t at) const {
  for (const std::size_t i : odd_) {
    const std::string_view stack = stacks_[i];
    if (text.substr(at).starts_with(stack) && end_of_tail(text, at + stack.size())) return i;
  }
  return std::nullopt;
}

// The match of "\s*(?P<stack>...)\s*;?$" right after a "font-family:" that
// ends at `from`. The engine tries the longest White_Space first and gives it
// back a character at a time; at each length the alternatives in order.
std::optional<StackReplacer::Match> StackReplacer::match_after_colon(std::string_view text,
                                                                     std::size_t from) const {
  std::size_t at = skip_white_space(text, from);
  for (;;) {
    std::optional<std::size_t> best = best_odd(text, at);
    // Plain stacks never begin with White_Space, so they can only match at
    // the end of the run.
    if (white_space_length(text, at) == 0) {
      std::optional<std::size_t> plain = best_plain(text, at);
      if (plain && (!best || *plain < *best)) best = plain;
    }
    if (best) return Match{*best, *end_of_tail(text, at + stacks_[*best].size())};
    if (!odd_may_start_in_white_space_ || at == from) return std::nullopt;
    // One character back: the run holds only valid White_Space sequences.
    do --at;
    while ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
}

std::optional<std::string> StackReplacer::replace(std::string_view text) const {
  if (stacks_.empty() || text.find(kProperty) == std::string_view::npos) return std::nullopt;
  std::optional<std::string> out;
  std::size_t copied = 0;
  std::size_t line = 0;
  while (line != std::string_view::npos) {
    // The indent may run over blank lines; every line start inside it leads
    // to the same "font-family:", so the first one is the match's start.
    const std::size_t property = skip_white_space(text, line);
    if (property == text.size()) break;
    std::optional<Match> match;
    if (text.substr(property).starts_with(kProperty)) {
      match = match_after_colon(text, property + kProperty.size());
    }
    if (!match) {
      line = next_line_start(text, property + 1);
      continue;
    }
    if (!out) {
      out.emplace();
      out->reserve(text.size() + text.size() / 2 + 64);
    }
    out->append(text.substr(copied, line - copied));
    out->append(text.substr(line, property - line));
    *out += "font-family: ";
    *out += value_;
    *out += "; /* was font-family: ";
    append_in_comment(*out, stacks_[match->stack]);
    *out += " */ /* tavrel */";
    copied = match->end;
    line = match->end == text.size() ? std::string_view::npos : next_line_start(text, match->end);
  }
  if (out) out->append(text.substr(copied));
  return out;
}

namespace {

const std::set<std::string>& stacks_of(const FontStacks& font_stacks, FontClass font_class) {
  static const std::set<std::string> kNone;
  auto it = font_stacks.find(font_class);
  return it == font_stacks.end() ? kNone : it->second;
}

// The replacer that `mode` asks for with `stacks`, if any, for those not kept.
std::optional<StackReplacer> replacer_for(FontStackReplacementMode mode,
                                          const std::vector<std::string>& stacks,
                                          std::string_view value,
                                          const std::set<std::string>& kept_families) {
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
  std::vector<std::string> replaced;
  for (const std::string& stack : stacks)
    if (!kept_families.contains(first_font_family(stack))) replaced.push_back(stack);
  if (replaced.empty()) return std::nullopt;
  return StackReplacer(replaced, value);
}

}  // namespace

FontStackReplacement::FontStackReplacement(FontStackReplacementModes modes,
                                           const FontStacks& font_stacks,
                                           const std::set<std::string>& kept_families) {
  const auto& serif = stacks_of(font_stacks, FontClass::Serif);
  const auto& sans_serif = stacks_of(font_stacks, FontClass::SansSerif);
  std::vector<std::string> base(serif.begin(), serif.end());
  for (const std::string& stack : sans_serif) {
    if (!serif.contains(stack)) base.push_back(stack);
  }
  base_ = replacer_for(modes.serif_and_sans_serif, base, "var(--base-font-family)", kept_families);

  const auto& monospace = stacks_of(font_stacks, FontClass::Monospace);
  monospace_ =
      replacer_for(modes.monospace, std::vector<std::string>(monospace.begin(), monospace.end()),
                   "var(--monospace-font-family)", kept_families);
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
