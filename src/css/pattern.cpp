/*
 * Wraps RE2 for searching and rewriting stylesheet text. A Pattern is compiled once, and its
 * search_all drives every match loop: the for_each functions pass matches on, while replace_all
 * copies the text between matches and lets a callback write each replacement. A Template is parsed
 * against one Pattern, which resolves its group names to numbers, and should be expanded with the
 * groups of that same Pattern.
 */
#include "css/pattern.h"

#include <re2/re2.h>

#include <string>

#include "base/internal_error.h"
#include "base/utf8.h"
#include "css/white_space.h"

namespace tavrel::css {

// RE2's own `\s` knows ASCII white space only, so each one is replaced by the wider class before
// compiling. A lone backslash at the end is copied as it is.
std::string with_unicode_white_space(std::string_view source) {
  std::string out;
  out.reserve(source.size() + 4 * white_space_class().size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] != '\\' || i + 1 == source.size()) {
      out += source[i];
    } else if (source[i + 1] == 's') {
      out += white_space_class();
      ++i;
    } else {
      // Copied as a pair, so that the `s` of `\\s` stays a letter.
      out += source.substr(i, 2);
      ++i;
    }
  }
  return out;
}

// For example, "a.b" becomes "a\.b". Bytes outside ASCII pass through untouched, which keeps UTF-8
// characters whole.
std::string escape_literal(std::string_view text) {
  static constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$#&-~";
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (c == '\0') {
      // Spelled out rather than put raw into the pattern text.
      out += "\\x00";
      continue;
    }
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

namespace {

// At most the first 200 bytes of `text`: the engine's error repeats the
// pattern, which can be long.
std::string shortened(std::string_view text) {
  constexpr std::size_t kShown = 200;
  if (text.size() <= kShown) return std::string(text);
  return std::string(text.substr(0, kShown)) + "...";
}

}  // namespace

struct Pattern::Impl {
  Impl(std::string_view source, std::string_view required)
      : re(re2::StringPiece(source.data(), source.size()), options()), required(required) {}

  static RE2::Options options() {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingUTF8);
    // Errors are not logged because the Pattern constructor checks ok() and reports them itself.
    o.set_log_errors(false);
    // A bigger budget keeps the DFA from falling back to the slower NFA on
    // long stylesheets and long lists of font stacks.
    o.set_max_mem(64 << 20);
    return o;
  }

  RE2 re;
  std::string required;
};

Pattern::Pattern(std::string_view source, std::string_view required)
    : impl_(std::make_unique<Impl>(source, required)) {
  if (!impl_->re.ok()) {
    internal_error("stylesheet pattern does not compile: " + shortened(impl_->re.error()) + ": " +
                   shortened(source));
  }
}

// Defaulted here, where Impl is complete, as destroying a unique_ptr to it requires.
Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

std::optional<int> Pattern::group_index(std::string_view name) const {
  const auto& groups = impl_->re.NamedCapturingGroups();
  auto it = groups.find(std::string(name));
  if (it == groups.end()) return std::nullopt;
  return it->second;
}

int Pattern::group(std::string_view name) const {
  std::optional<int> index = group_index(name);
  if (!index) internal_error("stylesheet pattern has no group " + std::string(name));
  return *index;
}

// RE2 does not count group 0, the whole match; the 1 adds it.
int Pattern::group_count() const { return impl_->re.NumberOfCapturingGroups() + 1; }

namespace {

// Length of the character at the start of `text` (an invalid byte counts as one).
std::size_t character_length(std::string_view text) {
  std::size_t length = utf8_sequence_length(text, nullptr);
  return length == 0 ? 1 : length;
}

}  // namespace

template <class OnMatch>
void Pattern::search_all(std::string_view text, int group_count, OnMatch&& on_match) const {
  // A cheap way out before the regex runs. `required` must be a text that every match contains in
  // exactly this letter case, or matches are lost.
  if (text.find(impl_->required) == std::string_view::npos) return;
  const RE2& re = impl_->re;
  std::vector<re2::StringPiece> pieces(group_count);
  std::vector<std::string_view> groups(group_count);
  const re2::StringPiece whole(text.data(), text.size());
  std::size_t from = 0;
  std::optional<std::size_t> previous_end;
  while (from <= text.size()) {
    // The whole text is passed with a start offset, not a cut-off tail, so that `^` still sees the
    // character before `from`.
    if (!re.Match(whole, from, text.size(), RE2::UNANCHORED, pieces.data(), group_count)) break;
    const std::size_t start = pieces[0].data() - text.data();
    const std::size_t end = start + pieces[0].size();
    if (start == end) {
      // An empty match right where the previous match ended is not reported. With `b*` on "abc"
      // the matches are an empty one at 0, "b", and an empty one at 3; the one at 2 is dropped.
      const bool skip = previous_end == end;
      // Moves on even when the match is skipped, or the loop would not end. It steps over a whole
      // character so that no search starts inside a UTF-8 sequence, and past the end of the text
      // to finish.
      from = end + (end < text.size() ? character_length(text.substr(end)) : 1);
      if (skip) continue;
    } else {
      from = end;
    }
    previous_end = end;
    for (int i = 0; i < group_count; ++i) {
      // A group that took no part in the match has null data and is handed on as an empty view.
      groups[i] = pieces[i].data() == nullptr
                      ? std::string_view()
                      : std::string_view(pieces[i].data(), pieces[i].size());
    }
    // `groups` is overwritten by the next match, so a callback must not keep the span; the views
    // in it point into `text`.
    on_match(std::span<const std::string_view>(groups));
  }
}

void Pattern::for_each_match(
    std::string_view text,
    const std::function<void(std::span<const std::string_view>)>& on_match) const {
  search_all(text, group_count(), on_match);
}

void Pattern::for_each_whole_match(std::string_view text,
                                   const std::function<void(std::string_view)>& on_match) const {
  // Asking for group 0 alone spares RE2 the work of tracking captures.
  search_all(text, 1, [&](std::span<const std::string_view> groups) { on_match(groups[0]); });
}

std::optional<std::string> Pattern::replace_all(std::string_view text,
                                                const Template& replacement) const {
  return replace_all(text, [&replacement](std::span<const std::string_view> groups,
                                          std::string& out) { replacement.expand(groups, out); });
}

std::optional<std::string> Pattern::replace_all(std::string_view text,
                                                const Replacer& replace) const {
  // Stays empty until the first match, so text without one is never copied and the caller can tell
  // that nothing changed.
  std::optional<std::string> out;
  std::size_t copied = 0;
  search_all(text, group_count(), [&](std::span<const std::string_view> groups) {
    if (!out) {
      out.emplace();
      out->reserve(text.size() + text.size() / 2 + 64);
    }
    // The offset comes from pointer arithmetic, which works because group 0 is a view into `text`.
    const std::size_t start = groups[0].data() - text.data();
    out->append(text.substr(copied, start - copied));
    replace(groups, *out);
    copied = start + groups[0].size();
  });
  if (out) out->append(text.substr(copied));
  return out;
}

namespace {

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Cuts the text into literal pieces, marked with group -1, and group references. "$$" gives one
// "$", and a "$" that starts no reference stays literal.
Template::Template(const Pattern& pattern, std::string_view text) {
  std::string literal;
  auto add_group = [&](std::string_view name) {
    if (!literal.empty()) pieces_.push_back({std::move(literal), -1});
    literal.clear();
    std::optional<int> index;
    if (name.find_first_not_of("0123456789") == std::string_view::npos) {
      int number = 0;
      // Stops growing once above 100000, so a long run of digits cannot overflow the int.
      for (char c : name) number = number > 100000 ? number : number * 10 + (c - '0');
      if (number < pattern.group_count()) index = number;
    } else {
      index = pattern.group_index(name);
    }
    // A reference to a group the pattern lacks adds no piece and so expands to nothing.
    if (index) pieces_.push_back({{}, *index});
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '$' || i + 1 == text.size()) {
      literal += c;
      ++i;
      continue;
    }
    if (text[i + 1] == '$') {
      literal += '$';
      i += 2;
      continue;
    }
    if (text[i + 1] == '{') {
      const std::size_t close = text.find('}', i + 2);
      if (close != std::string_view::npos && close > i + 2) {
        add_group(text.substr(i + 2, close - i - 2));
        i = close + 1;
        continue;
      }
    } else {
      // Takes the longest run of name characters: "$1em" asks for a group named "1em", while
      // "${1}em" is group 1 followed by "em".
      std::size_t end = i + 1;
      while (end < text.size() && is_name_character(text[end])) ++end;
      if (end > i + 1) {
        add_group(text.substr(i + 1, end - i - 1));
        i = end;
        continue;
      }
    }
    literal += c;
    ++i;
  }
  if (!literal.empty()) pieces_.push_back({std::move(literal), -1});
}

void Template::expand(std::span<const std::string_view> groups, std::string& out) const {
  for (const Piece& piece : pieces_) {
    if (piece.group < 0) {
      out += piece.literal;
    } else if (static_cast<std::size_t>(piece.group) < groups.size()) {
      out += groups[piece.group];
    }
  }
}

// Doubles each "$" so that Template gives the text back literally: "$5" becomes "$$5", which
// expands to "$5".
std::string escape_template(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '$') out += '$';
  }
  return out;
}

}  // namespace tavrel::css
