// The completion scripts of bash, zsh and fish, written from the option table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/option_table.h"

namespace tavrel::completions {

std::string bash_script(std::span<const OptionEntry> table);
std::string zsh_script(std::span<const OptionEntry> table);
std::string fish_script(std::span<const OptionEntry> table);

// The help up to its first sentence's end: what fits beside a completion.
std::string short_help(std::string_view help);

// Whether a name or a choice can stand in a script unquoted.
bool is_plain_word(std::string_view word);

}  // namespace tavrel::completions
