// The wildcards of a book argument, expanded as a Unix shell expands them,
// for a system whose shells leave that to the program (cmd, PowerShell):
// `tavrel *.epub` and `tavrel Books\*\*.mobi`.
//
//   for (const auto& book : expand_wildcards("Books/*.epub")) ...  // Books/a.epub, Books/b.epub
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace tavrel::library {

// Whether `text` holds a wildcard: "*" (any run of characters) or "?" (one
// character).
bool has_wildcard(std::string_view text);

// Whether the file name `name` matches `pattern`, character by character
// (UTF-8; a byte of no character stands for itself), letters compared
// without regard to case when `fold_case`. A name starting with "." is
// matched only by a pattern starting with ".", as a shell does.
bool wildcard_match(std::string_view pattern, std::string_view name, bool fold_case);

// The paths `pattern` names: each of its components that holds a wildcard
// matched against the names in its folder (a component followed by more
// matches only folders), in byte order; the pattern itself, as given, when
// it holds no wildcard or matches nothing.
std::vector<std::filesystem::path> expand_wildcards(const std::filesystem::path& pattern,
                                                    bool fold_case = true);

}  // namespace tavrel::library
