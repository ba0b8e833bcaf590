#include "cli/suggestion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.h"

namespace tavrel {
namespace {

// The optimal string alignment distance: insertions, deletions,
// substitutions and swaps of two neighbours, each one edit. Three rows of
// the table are enough: a swap looks two back.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  const std::size_t m = b.size();
  std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
  for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[m];
}

// How many edits a typed name of `letters` letters may be away from the
// name it was meant to be.
std::size_t most_edits(std::size_t letters) {
  if (letters <= 1) return 0;
  return letters <= 4 ? 1 : 2;
}

constexpr std::size_t kShortestStart = 3;  // letters after "--"

// The longest name has 31 characters: a typed one of more than twice that
// is no mistyped name, and not worth the distances.
constexpr std::size_t kLongestTyped = 64;

}  // namespace

std::optional<std::string_view> closest_name(std::string_view typed,
                                             std::span<const std::string_view> names) {
  if (typed.size() > kLongestTyped) return std::nullopt;
  const bool long_form = typed.starts_with("--");
  const std::size_t letters = typed.size() - (long_form ? 2 : typed.starts_with('-') ? 1 : 0);
  const auto same_form = [&](std::string_view name) { return name.starts_with("--") == long_form; };
  const std::string folded = ascii_lower(typed);

  std::optional<std::string_view> best;
  std::size_t best_distance = most_edits(letters) + 1;
  for (const std::string_view name : names) {
    if (!same_form(name)) continue;
    const std::size_t distance = edit_distance(folded, ascii_lower(name));
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  if (best || !long_form || letters < kShortestStart) return best;

  std::optional<std::string_view> started;
  for (const std::string_view name : names) {
    if (!same_form(name) || !ascii_lower(name).starts_with(folded)) continue;
    if (started) return std::nullopt;  // the start of two names: either could be meant
    started = name;
  }
  return started;
}

}  // namespace tavrel
