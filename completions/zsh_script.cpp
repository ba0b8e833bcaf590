/*
 * Builds the zsh completion script around a single _arguments call, with one entry for each
 * spelling of an option. An entry is joined from an exclusion list, the name, the bracketed help
 * and the value's action, and only then quoted as a whole, so escaping for _arguments comes before
 * quoting for the shell.
 */
#include <fmt/format.h>

#include <vector>

#include "completions/completion_scripts.h"

namespace tavrel::completions {
namespace {

// Inside a single-quoted word.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote added and
  // the word reopened: it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The explanation between "[" and "]" of an _arguments entry.
std::string explanation(std::string_view help) {
  std::string out;
  for (const char c : short_help(help)) {
    if (c == '\\' || c == ']' || c == '[' || c == ':') out += '\\';
    out += c;
  }
  return out;
}

std::string action(const OptionEntry& option) {
  switch (option.offer) {
    case ShellOffer::Nothing:
      return "";
    case ShellOffer::Text:
      // The action is a lone space, so zsh shows the value's name as a message and offers no
      // matches.
      return fmt::format(":{}: ", option.value_name);
    case ShellOffer::Choice:
      return fmt::format(":{}:({})", option.value_name, fmt::join(option.choices, " "));
    case ShellOffer::File:
      return fmt::format(":{}:_files", option.value_name);
    case ShellOffer::Program:
      return fmt::format(":{}:_command_names -e", option.value_name);
  }
  return "";
}

}  // namespace

std::string zsh_script(std::span<const OptionEntry> table) {
  std::string arguments;
  for (const OptionEntry& option : table) {
    if (option.role == Role::Positional) {
      arguments += fmt::format(" \\\n  {}", single_quoted(fmt::format("1{}", action(option))));
      continue;
    }
    std::vector<std::string_view> names;
    if (!option.short_name.empty()) names.push_back(option.short_name);
    if (!option.long_name.empty()) names.push_back(option.long_name);
    std::string exclusion;
    if (option.role != Role::Option) {  // help and version: nothing else follows
      exclusion = "(- : *)";
    } else if (names.size() > 1) {
      // Each spelling excludes both, so once -o is typed neither -o nor --output is offered again.
      exclusion = fmt::format("({})", fmt::join(names, " "));
    }
    const bool valued = option.takes != Takes::Nothing;
    for (const std::string_view n : names) {
      // "--name=" takes "--name=VALUE" and "--name VALUE"; "-o" the next word.
      const std::string form =
          valued && n.starts_with("--") ? fmt::format("{}=", n) : std::string(n);
      // For example, an option -o, --output that takes a file FILE gives '(-o
      // --output)--output=[help]:FILE:_files' as its long entry.
      arguments += fmt::format(
          " \\\n  {}",
          single_quoted(exclusion + form + "[" + explanation(option.help) + "]" + action(option)));
    }
  }
  return fmt::format(
      "#compdef tavrel\n"
      "# zsh completion for tavrel, generated from its option table.\n\n"
      "_arguments -s -S{}\n",
      arguments);
}

}  // namespace tavrel::completions
