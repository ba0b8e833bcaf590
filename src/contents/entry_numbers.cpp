/*
 * Splits the first two words off an entry's text and tests them for a number, the first word under
 * stricter rules than the second. The words are views into a buffer that the caller supplies, so
 * it must stay alive and unchanged while they are used.
 */
#include "contents/entry_numbers.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "base/ascii.h"

namespace tavrel::contents {
namespace {

// Checks the letters alone, not their order, so "IIV" counts too. An empty word does not, as when
// stripping "..." leaves nothing.
bool is_roman_numeral(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    if (std::string_view("IVXLCDM").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// The first two words, with the no-break spaces that a list's text may
// write as references counted as spaces.
std::array<std::string_view, 2> first_words(std::string_view text, std::string& spaced) {
  static constexpr std::string_view kSpaces[] = {"&nbsp;", "&#160;", "&#xa0;", "&#xA0;",
                                                 "\xC2\xA0"};
  // Two words are all that is needed, so a long text costs no more than its first 64 bytes.
  text = text.substr(0, 64);
  spaced.clear();
  while (!text.empty()) {
    const auto space = std::find_if(std::begin(kSpaces), std::end(kSpaces),
                                    [&](std::string_view s) { return text.starts_with(s); });
    if (space != std::end(kSpaces)) {
      spaced += ' ';
      text.remove_prefix(space->size());
    } else {
      spaced += text.front();
      text.remove_prefix(1);
    }
  }
  // A text with fewer than two words leaves the remaining views empty.
  std::array<std::string_view, 2> words;
  std::string_view rest = spaced;
  for (std::string_view& word : words) {
    while (!rest.empty() && is_html_space(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !is_html_space(rest[end])) ++end;
    word = rest.substr(0, end);
    rest.remove_prefix(end);
  }
  return words;
}

std::string_view without_trailing(std::string_view word, std::string_view marks) {
  while (!word.empty() && marks.find(word.back()) != std::string_view::npos) word.remove_suffix(1);
  return word;
}

}  // namespace

bool carries_own_number(std::string_view link_text) {
  std::string spaced;
  const auto [first, second] = first_words(link_text, spaced);
  if (!first.empty() && is_ascii_digit(first.front())) return true;
  constexpr std::string_view kEnds = ".:)";
  // A bare capital is not enough here: "I Am Born" has no number, while "I. Am Born" has one.
  if (!first.empty() && kEnds.find(first.back()) != std::string_view::npos &&
      is_roman_numeral(without_trailing(first, kEnds)))
    return true;
  if (second.empty()) return false;
  // After a first word no closing mark is required, and a comma may follow: "Part II, The Sea"
  // gives "II".
  return is_ascii_digit(second.front()) || is_roman_numeral(without_trailing(second, ".:,)"));
}

}  // namespace tavrel::contents
