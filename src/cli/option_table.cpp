#include "cli/option_table.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/command_description.h"

namespace tavrel {
namespace {

// The one option whose value names a program.
constexpr std::string_view kProgramOption = "ebook-convert";

// A path refuses the empty value; free text accepts it.
bool refuses_empty(CLI::Option& opt) {
  try {
    opt.get_validator("NON_EMPTY");
    return true;
  } catch (const CLI::OptionNotFound&) {
    return false;
  }
}

ValueKind kind_of(CLI::Option& opt, const OptionChoices& choices) {
  if (opt.get_items_expected_max() == 0) return ValueKind::None;  // a flag
  if (choices.contains(&opt)) return ValueKind::Choice;
  if (refuses_empty(opt)) return ValueKind::File;
  const auto& longs = opt.get_lnames();
  if (std::find(longs.begin(), longs.end(), kProgramOption) != longs.end())
    return ValueKind::Command;
  return ValueKind::Text;
}

}  // namespace

std::vector<OptionEntry> option_table() {
  std::vector<OptionEntry> table;
  with_command_description([&](CLI::App& app, const OptionChoices& choices) {
    const CLI::Option* help = app.get_help_ptr();
    const CLI::Option* help_all = app.get_help_all_ptr();
    const CLI::Option* version = app.get_version_ptr();
    for (CLI::Option* opt : app.get_options()) {
      OptionEntry option;
      option.short_names = opt->get_snames();
      option.long_names = opt->get_lnames();
      option.positional = opt->get_positional() && !opt->nonpositional();
      option.value_name = option.positional ? opt->get_name() : opt->get_type_name();
      option.help = opt->get_description();
      option.kind = kind_of(*opt, choices);
      if (const auto it = choices.find(opt); it != choices.end()) option.choices = it->second;
      option.ends_command = opt == help || opt == help_all || opt == version;
      table.push_back(std::move(option));
    }
  });
  return table;
}

}  // namespace tavrel
