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

// The explanation between "[" and "]" of an _arguments spec.
std::string explanation(std::string_view help) {
  std::string out;
  for (const char c : short_help(help)) {
    if (c == '\\' || c == ']' || c == '[' || c == ':') out += '\\';
    out += c;
  }
  return out;
}

std::string action(const OptionSpec& spec) {
  switch (spec.kind) {
    case ValueKind::None:
      return "";
    case ValueKind::Text:
      return fmt::format(":{}: ", spec.value_name);
    case ValueKind::Choice: {
      std::string words;
      for (const auto& c : spec.choices) words += (words.empty() ? "" : " ") + c;
      return fmt::format(":{}:({})", spec.value_name, words);
    }
    case ValueKind::File:
      return fmt::format(":{}:_files", spec.value_name);
    case ValueKind::Command:
      return fmt::format(":{}:_command_names -e", spec.value_name);
  }
  return "";
}

}  // namespace

std::string zsh_script(const std::vector<OptionSpec>& table) {
  std::string specs;
  for (const OptionSpec& spec : table) {
    if (spec.positional) {
      specs += fmt::format(" \\\n  {}", single_quoted(fmt::format("1{}", action(spec))));
      continue;
    }
    std::vector<std::string> names;
    for (const auto& s : spec.short_names) names.push_back("-" + s);
    for (const auto& l : spec.long_names) names.push_back("--" + l);
    std::string exclusion;
    if (spec.ends_command) {
      exclusion = "(- : *)";
    } else if (names.size() > 1) {
      for (const auto& n : names) exclusion += (exclusion.empty() ? "(" : " ") + n;
      exclusion += ")";
    }
    const bool valued = spec.kind != ValueKind::None;
    for (const auto& n : names) {
      // "--name=" takes "--name=VALUE" and "--name VALUE"; "-o" the next word.
      const std::string form = valued && n.starts_with("--") ? n + "=" : n;
      specs += fmt::format(" \\\n  {}", single_quoted(exclusion + form + "[" +
                                                      explanation(spec.help) + "]" + action(spec)));
    }
  }
  return fmt::format(
      "#compdef tavrel\n"
      "# zsh completion for tavrel, generated from its option table.\n\n"
      "_arguments -s -S{}\n",
      specs);
}

}  // namespace tavrel::completions
