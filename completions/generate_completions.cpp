// Writes the bash, zsh and fish completions of tavrel into the directory
// given, from the command description that the program parses with.
#include <fmt/format.h>

#include <span>
#include <string>
#include <string_view>

#include "completions/completion_scripts.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

using tavrel::OptionEntry;

// Names and choices stand unquoted in the scripts: refuse anything else
// rather than write a script that does something else.
std::string_view first_unsafe_word(std::span<const OptionEntry> table) {
  using tavrel::completions::is_plain_word;
  for (const OptionEntry& option : table) {
    for (const std::string_view name : {option.short_name, option.long_name, option.value_name})
      if (!name.empty() && !is_plain_word(name)) return name;
    for (const std::string_view choice : option.choices)
      if (!is_plain_word(choice)) return choice;
  }
  return {};
}

tavrel::Status write_file(const tavrel::platform::Path& path, std::string_view text) {
  auto file = tavrel::platform::OutputFile::create_or_truncate(path);
  if (!file) return tavrel::fail(std::move(file.error()));
  if (auto written = file->write_all(text); !written) return written;
  return file->close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    tavrel::platform::write_stderr("usage: generate_completions OUTPUT_DIRECTORY\n");
    return 2;
  }
  const auto table = tavrel::option_table();
  if (const std::string_view word = first_unsafe_word(table); !word.empty()) {
    tavrel::platform::write_stderr(
        fmt::format("generate_completions: \"{}\" cannot stand unquoted in a script\n", word));
    return 1;
  }
  const tavrel::platform::Path dir = argv[1];
  const std::pair<const char*, std::string> scripts[] = {
      {"tavrel", tavrel::completions::bash_script(table)},
      {"_tavrel", tavrel::completions::zsh_script(table)},
      {"tavrel.fish", tavrel::completions::fish_script(table)},
  };
  for (const auto& [name, text] : scripts) {
    if (auto written = write_file(dir / name, text); !written) {
      std::string causes;
      for (const auto& message : written.error().chain()) causes += ": " + message;
      tavrel::platform::write_stderr(
          fmt::format("generate_completions: cannot write {}{}\n", (dir / name).string(), causes));
      return 1;
    }
  }
  return 0;
}
