#include "css/font_sources.h"

#include <algorithm>

#include "base/ascii.h"

namespace tavrel::css {
namespace {

bool ends_line(char c) { return c == '\n' || c == '\r' || c == '\f'; }

// Past the comment, string or escape that starts at `i`, or past the one
// byte there.
std::size_t skip_css_token(std::string_view t, std::size_t i) {
  if (t.substr(i, 2) == "/*") {
    const std::size_t close = t.find("*/", i + 2);
    return close == std::string_view::npos ? t.size() : close + 2;
  }
  if (t[i] == '"' || t[i] == '\'') {
    // An unclosed string ends at its line, as CSS ends it.
    std::size_t j = i + 1;
    while (j < t.size() && t[j] != t[i] && !ends_line(t[j])) j += t[j] == '\\' ? 2 : 1;
    return std::min(j + 1, t.size());
  }
  if (t[i] == '\\') return std::min(i + 2, t.size());
  return i + 1;
}

bool is_space_or_comment_start(std::string_view t, std::size_t i) {
  return is_html_space(t[i]) || t.substr(i, 2) == "/*";
}

// `range` without the white space and comments at its ends.
TextRange trimmed_range(std::string_view t, TextRange range) {
  for (;;) {
    while (range.begin < range.end && is_html_space(t[range.begin])) ++range.begin;
    if (t.substr(range.begin, 2) != "/*" || range.begin + 2 > range.end) break;
    range.begin = std::min(skip_css_token(t, range.begin), range.end);
  }
  while (range.end > range.begin && is_html_space(t[range.end - 1])) --range.end;
  return range;
}

// The declarations of the block whose "{" is at `open`, up to its "}"; the
// src ones go into `out`. Returns the position past the block.
std::size_t read_block(std::string_view t, std::size_t open, std::vector<FontSourceList>& out) {
  std::size_t i = open + 1;
  while (i < t.size()) {
    // One declaration: from here to a ";" or the "}" at its own depth.
    const std::size_t start = i;
    std::size_t colon = std::string_view::npos;
    std::vector<std::size_t> commas;
    int depth = 0;
    while (i < t.size()) {
      const char c = t[i];
      if (depth == 0 && (c == ';' || c == '}')) break;
      if (c == '(' || c == '[' || c == '{') ++depth;
      if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
      if (depth == 0 && c == ':' && colon == std::string_view::npos) colon = i;
      if (depth == 0 && c == ',') commas.push_back(i);
      i = skip_css_token(t, i);
    }
    const bool closed = i < t.size() && t[i] == ';';
    const TextRange name =
        colon == std::string_view::npos ? TextRange{} : trimmed_range(t, {start, colon});
    if (name.size() > 0 && equals_ignoring_case(t.substr(name.begin, name.size()), "src")) {
      FontSourceList list{
          .declaration = {name.begin, closed ? i + 1 : trimmed_range(t, {start, i}).end},
          .sources = {}};
      std::size_t from = colon + 1;
      commas.erase(commas.begin(), std::find_if(commas.begin(), commas.end(),
                                                [&](std::size_t p) { return p > colon; }));
      commas.push_back(i);
      for (const std::size_t to : commas) {
        const TextRange source = trimmed_range(t, {from, to});
        if (source.size() > 0) list.sources.push_back(source);
        from = to + 1;
      }
      if (!list.sources.empty()) out.push_back(std::move(list));
    }
    if (i >= t.size()) return t.size();
    if (t[i] == '}') return i + 1;
    ++i;
  }
  return t.size();
}

}  // namespace

std::vector<FontSourceList> font_source_lists(std::string_view stylesheet) {
  const std::string_view t = stylesheet;
  constexpr std::string_view kAtRule = "@font-face";
  std::vector<FontSourceList> out;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] != '@' || !equals_ignoring_case(t.substr(i, kAtRule.size()), kAtRule)) {
      i = skip_css_token(t, i);
      continue;
    }
    i += kAtRule.size();
    if (i < t.size() && (is_ascii_alpha(t[i]) || is_ascii_digit(t[i]) || t[i] == '-' ||
                         t[i] == '_' || static_cast<unsigned char>(t[i]) >= 0x80))
      continue;  // another at-keyword
    while (i < t.size() && is_space_or_comment_start(t, i)) i = skip_css_token(t, i);
    if (i < t.size() && t[i] == '{') i = read_block(t, i, out);
  }
  return out;
}

}  // namespace tavrel::css
