#include <fmt/format.h>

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

std::string fish_script(const std::vector<OptionEntry>& table) {
  std::string lines;
  for (const OptionEntry& option : table) {
    // The book is any file, which fish offers where no option wants a value.
    if (option.positional) continue;
    std::string line = "complete -c tavrel";
    for (const auto& s : option.short_names) line += " -s " + s;
    for (const auto& l : option.long_names) line += " -l " + l;
    switch (option.kind) {
      case ValueKind::None:
        break;
      case ValueKind::Text:
        line += " -x";
        break;
      case ValueKind::Choice: {
        std::string words;
        for (const auto& c : option.choices) words += (words.empty() ? "" : " ") + c;
        line += " -x -a " + single_quoted(words);
        break;
      }
      case ValueKind::File:
        line += " -r -F";
        break;
      case ValueKind::Command:
        line += " -x -a '(__fish_complete_command)'";
        break;
    }
    lines += fmt::format("{} -d {}\n", line, single_quoted(short_help(option.help)));
  }
  return "# fish completion for tavrel, generated from its option table.\n\n" + lines;
}

}  // namespace tavrel::completions
