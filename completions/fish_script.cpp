#include <fmt/format.h>

#include <string>

#include "completions/completion_scripts.h"

namespace tavrel::completions {
namespace {

// A fish single-quoted string: only \ and ' are escaped.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string fish_script(std::span<const OptionEntry> table) {
  std::string lines;
  for (const OptionEntry& option : table) {
    // The book is any file, which fish offers where no option wants a value.
    if (option.role == Role::Positional) continue;
    std::string line = "complete -c tavrel";
    // fish wants the names without their dashes.
    if (!option.short_name.empty()) line += fmt::format(" -s {}", option.short_name.substr(1));
    if (!option.long_name.empty()) line += fmt::format(" -l {}", option.long_name.substr(2));
    switch (option.offer) {
      case ShellOffer::Nothing:
        break;
      case ShellOffer::Text:
        line += " -x";
        break;
      case ShellOffer::Choice:
        line += " -x -a " + single_quoted(fmt::format("{}", fmt::join(option.choices, " ")));
        break;
      case ShellOffer::File:
        line += " -r -F";
        break;
      case ShellOffer::Program:
        line += " -x -a '(__fish_complete_command)'";
        break;
    }
    lines += fmt::format("{} -d {}\n", line, single_quoted(short_help(option.help)));
  }
  return "# fish completion for tavrel, generated from its option table.\n\n" + lines;
}

}  // namespace tavrel::completions
