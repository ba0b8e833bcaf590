/*
 * Decides whether text from a book is a well-formed language tag and hands it on with its letter
 * case kept. The text is trimmed, checked for length, compared with the list of irregular tags,
 * then split at hyphens and matched by one left-to-right pass that never steps back. Only the form
 * is checked, not whether a subtag is registered.
 */
#include "input/language_tag.h"

#include <array>
#include <vector>

#include "base/ascii.h"

namespace tavrel::input {
namespace {

// The tags registered before RFC 4646 that its syntax does not cover (or
// covers with another meaning); they are well-formed as a whole.
constexpr std::array<std::string_view, 26> kGrandfathered = {
    "en-gb-oed", "i-ami",     "i-bnn",     "i-default",  "i-enochian",  "i-hak",  "i-klingon",
    "i-lux",     "i-mingo",   "i-navajo",  "i-pwn",      "i-tao",       "i-tay",  "i-tsu",
    "sgn-be-fr", "sgn-be-nl", "sgn-ch-de", "art-lojban", "cel-gaulish", "no-bok", "no-nyn",
    "zh-guoyu",  "zh-hakka",  "zh-min",    "zh-min-nan", "zh-xiang",
};

bool all_of(std::string_view s, bool (*is)(char)) {
  // True for an empty string, so callers pair it with a length check.
  for (const char c : s)
    if (!is(c)) return false;
  return true;
}
bool alpha(char c) { return is_ascii_alpha(c); }
bool digit(char c) { return is_ascii_digit(c); }
bool alphanum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }

bool is_alpha(std::string_view s, std::size_t min, std::size_t max) {
  return s.size() >= min && s.size() <= max && all_of(s, alpha);
}
bool is_alphanum(std::string_view s, std::size_t min, std::size_t max) {
  return s.size() >= min && s.size() <= max && all_of(s, alphanum);
}

// "x" 1*("-" (1*8alphanum)), from subtag `at` on.
bool private_use_from(const std::vector<std::string_view>& subtags, std::size_t at) {
  // A lone "x" fails: at least one subtag must follow it.
  if (at + 1 >= subtags.size()) return false;
  for (std::size_t i = at + 1; i < subtags.size(); ++i)
    if (!is_alphanum(subtags[i], 1, 8)) return false;
  return true;
}

// Needs at least one subtag, as the first is read unchecked. Each step moves `i` past what it
// accepts, so the parts can only come in this order.
bool is_langtag(const std::vector<std::string_view>& subtags) {
  std::size_t i = 0;
  const std::string_view language = subtags[i++];
  if (!is_alpha(language, 2, 8)) return false;
  // extlang: up to three subtags of three letters after a two- or three-letter language.
  if (language.size() <= 3) {
    // In "zh-cmn-Hans-CN" this takes "cmn", leaving "Hans" to the script and "CN" to the region.
    for (int n = 0; n < 3 && i < subtags.size() && is_alpha(subtags[i], 3, 3); ++n) ++i;
  }
  if (i < subtags.size() && is_alpha(subtags[i], 4, 4)) ++i;  // script
  if (i < subtags.size() &&
      (is_alpha(subtags[i], 2, 2) || (subtags[i].size() == 3 && all_of(subtags[i], digit))))
    ++i;                        // region
  while (i < subtags.size()) {  // variants
    const std::string_view s = subtags[i];
    // Four characters count only with a leading digit, as in "de-1996"; a second script, as in
    // "de-Latn-Latn", stops here and fails at the end.
    const bool variant =
        is_alphanum(s, 5, 8) || (s.size() == 4 && is_ascii_digit(s[0]) && all_of(s, alphanum));
    if (!variant) break;
    ++i;
  }
  while (i < subtags.size()) {  // extensions: a singleton, then subtags of 2 to 8
    const std::string_view s = subtags[i];
    // "x" is left for the private-use check below, because its subtags may be a single character.
    if (s.size() != 1 || !alphanum(s[0]) || ascii_lower(s[0]) == 'x') break;
    std::size_t j = i + 1;
    while (j < subtags.size() && is_alphanum(subtags[j], 2, 8)) ++j;
    // A singleton needs a subtag of its own: "en-a" fails, and so does "en-a-x-b", as "x" is too
    // short to be one.
    if (j == i + 1) return false;
    i = j;
  }
  // What is left must be private use, as in "en-x-foo"; the second region of "de-DE-DE" is refused
  // here.
  if (i == subtags.size()) return true;
  return subtags[i].size() == 1 && ascii_lower(subtags[i][0]) == 'x' &&
         private_use_from(subtags, i);
}

}  // namespace

bool is_well_formed_language_tag(std::string_view tag) {
  if (tag.empty() || tag.size() > kMaxLanguageTagSize) return false;
  // Checked before the split, since a tag such as "i-klingon" would fail the langtag rule of two
  // letters or more.
  const std::string lower = ascii_lower(tag);
  for (const std::string_view g : kGrandfathered)
    if (lower == g) return true;
  std::vector<std::string_view> subtags;
  for (std::size_t p = 0;;) {
    const std::size_t dash = tag.find('-', p);
    // The last piece runs to the end of the tag. "en--US" and "en-" each yield an empty piece,
    // refused below.
    subtags.push_back(tag.substr(p, dash == std::string_view::npos ? dash : dash - p));
    if (dash == std::string_view::npos) break;
    p = dash + 1;
  }
  for (const std::string_view s : subtags)
    if (s.empty()) return false;
  if (subtags[0].size() == 1 && ascii_lower(subtags[0][0]) == 'x')
    return private_use_from(subtags, 0);
  return is_langtag(subtags);
}

std::optional<std::string> language_tag(std::string_view text) {
  constexpr std::string_view kXmlSpace = " \t\n\r";
  const std::size_t begin = text.find_first_not_of(kXmlSpace);
  if (begin == std::string_view::npos) return std::nullopt;
  // The second search cannot fail once the first has found a character. For " de-CH\n" they give 1
  // and 5, so five characters are kept.
  text = text.substr(begin, text.find_last_not_of(kXmlSpace) - begin + 1);
  if (!is_well_formed_language_tag(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace tavrel::input
