#include <fmt/format.h>

#include "completions/completion_scripts.h"

namespace tavrel::completions {
namespace {

// Inside a single-quoted word.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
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
  switch (option.kind) {
    case ValueKind::None:
      return "";
    case ValueKind::Text:
      return fmt::format(":{}: ", option.value_name);
    case ValueKind::Choice: {
      std::string words;
      for (const auto& c : option.choices) words += (words.empty() ? "" : " ") + c;
      return fmt::format(":{}:({})", option.value_name, words);
    }
    case ValueKind::File:
      return fmt::format(":{}:_files", option.value_name);
    case ValueKind::Command:
      return fmt::format(":{}:_command_names -e", option.value_name);
  }
  return "";
}

}  // namespace

std::string zsh_script(const std::vector<OptionEntry>& table) {
  std::string arguments;
  for (const OptionEntry& option : table) {
    if (option.positional) {
      arguments += fmt::format(" \\\n  {}", single_quoted(fmt::format("1{}", action(option))));
      continue;
    }
    std::vector<std::string> names;
    for (const auto& s : option.short_names) names.push_back("-" + s);
    for (const auto& l : option.long_names) names.push_back("--" + l);
    std::string exclusion;
    if (option.ends_command) {
      exclusion = "(- : *)";
    } else if (names.size() > 1) {
      for (const auto& n : names) exclusion += (exclusion.empty() ? "(" : " ") + n;
      exclusion += ")";
    }
    const bool valued = option.kind != ValueKind::None;
    for (const auto& n : names) {
      // "--name=" takes "--name=VALUE" and "--name VALUE"; "-o" the next word.
      const std::string form = valued && n.starts_with("--") ? n + "=" : n;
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
