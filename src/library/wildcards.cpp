/*
 * Expands a path pattern from left to right, one component at a time. expand_wildcards keeps a
 * list of path prefixes and extends each by the next component, either as plain text or by listing
 * the prefix's folder and keeping the names that wildcard_match accepts. Matching works on whole
 * UTF-8 characters, so "?" never takes half of one.
 */
#include "library/wildcards.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/case_fold.h"
#include "base/utf8.h"
#include "platform/folders.h"
#include "platform/path_text.h"

namespace tavrel::library {
namespace {

// A text cut into its characters: each a valid UTF-8 sequence, or one byte
// of none.
std::vector<std::string_view> characters(std::string_view text) {
  // The pieces are views into `text`, which must outlive them.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    char32_t code_point;
    std::size_t length = utf8_sequence_length(text, &code_point);
    // A byte that starts no valid sequence still advances by one, or the loop would not end.
    if (length == 0) length = 1;
    out.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

// Each character with its case folded, once, rather than at every step of
// the match's backtracking.
std::vector<std::string> folded(const std::vector<std::string_view>& characters) {
  // Entry i belongs to character i of the input; same_character relies on the shared index.
  std::vector<std::string> out;
  out.reserve(characters.size());
  for (const std::string_view c : characters) out.push_back(fold_case(c));
  return out;
}

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// A path cut into its components, each with the separators after it.
struct Component {
  std::string name;
  std::string separators;
};

// Joining all names and separators gives the text back: "a//b/" becomes {"a", "//"} and {"b",
// "/"}.
std::vector<Component> components(std::string_view text) {
  std::vector<Component> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && !is_separator(text[end])) ++end;
    std::size_t after = end;
    while (after < text.size() && is_separator(text[after])) ++after;
    out.push_back(
        {std::string(text.substr(at, end - at)), std::string(text.substr(end, after - end))});
    at = after;
  }
  return out;
}

}  // namespace

bool has_wildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view name, bool fold) {
  if (name.starts_with('.') && !pattern.starts_with('.')) return false;
  const std::vector<std::string_view> p = characters(pattern);
  const std::vector<std::string_view> n = characters(name);
  const std::vector<std::string> folded_p = fold ? folded(p) : std::vector<std::string>();
  const std::vector<std::string> folded_n = fold ? folded(n) : std::vector<std::string>();
  const auto same_character = [&](std::size_t pi, std::size_t ni) {
    // Without `fold` the folded lists are empty, so that test has to come before the indexing.
    return p[pi] == n[ni] || (fold && folded_p[pi] == folded_n[ni]);
  };
  // The classic walk with one backtrack point: the last "*" seen.
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, star_ni = 0;
  while (ni < n.size()) {
    // Tested before the literal comparison, as a "*" in the name would otherwise use up the
    // pattern's star as an ordinary character.
    if (pi < p.size() && p[pi] == "*") {
      star = pi++;
      star_ni = ni;
    } else if (pi < p.size() && (p[pi] == "?" || same_character(pi, ni))) {
      ++pi;
      ++ni;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character and the rest is tried again. "*ab" on "aab" fails
      // at the second "a", restarts with the star holding the first "a", and matches.
      pi = star + 1;
      ni = ++star_ni;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == "*") ++pi;
  // The name is used up, so only stars may have been left: "a*" matches "a", "a?" does not.
  return pi == p.size();
}

std::vector<std::filesystem::path> expand_wildcards(const std::filesystem::path& pattern,
                                                    bool fold_case) {
  const std::string text = platform::path_to_bytes(pattern);
  if (!has_wildcard(text)) return {pattern};
  // A path that starts at a root keeps it ("/", "C:\", "\\server\"): the
  // first component is empty then.
  std::string root;
  std::size_t start = 0;
  while (start < text.size() && is_separator(text[start])) ++start;
  root = text.substr(0, start);
  std::vector<std::string> found = {root};
  const std::vector<Component> parts = components(std::string_view(text).substr(start));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Component& part = parts[i];
    const bool folders_only = i + 1 < parts.size() || !part.separators.empty();
    std::vector<std::string> next;
    for (const std::string& prefix : found) {
      if (!has_wildcard(part.name)) {
        next.push_back(prefix + part.name + part.separators);
        continue;
      }
      // An empty prefix is listed as ".", but the results stay without a leading "./".
      auto entries =
          platform::list_folder(platform::path_from_bytes(prefix.empty() ? "." : prefix));
      // A folder that cannot be listed adds nothing, and the other prefixes go on.
      if (!entries) continue;
      std::vector<std::string> names;
      for (const platform::FolderEntry& entry : *entries) {
        if (folders_only && entry.kind != platform::FileKind::Directory) continue;
        std::string name = platform::path_to_bytes(entry.name);
        if (wildcard_match(part.name, name, fold_case)) names.push_back(std::move(name));
      }
      // Sorted within each folder; as the prefixes keep their order, the results stay grouped by
      // folder.
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) next.push_back(prefix + name + part.separators);
    }
    found = std::move(next);
  }
  // The result therefore holds at least one path.
  if (found.empty()) return {pattern};
  std::vector<std::filesystem::path> paths;
  for (const std::string& path : found) paths.push_back(platform::path_from_bytes(path));
  return paths;
}

}  // namespace tavrel::library
