// The command's options as plain records, read from the same command
// description that parses the command line: what the shell completions offer.
#pragma once

#include <string>
#include <vector>

namespace tavrel {

// What a shell may offer for an argument's value.
enum class ValueKind {
  None,     // a flag: no value
  Text,     // free text (a CSS size, colour, HTML): nothing to offer
  Choice,   // one of `choices`
  File,     // a path
  Command,  // a program name or path
};

struct OptionEntry {
  std::vector<std::string> short_names;  // without "-"
  std::vector<std::string> long_names;   // without "--"
  std::string value_name;                // empty for a flag
  std::string help;                      // the one-line help
  ValueKind kind = ValueKind::None;
  std::vector<std::string> choices;  // for ValueKind::Choice, in declared order
  bool positional = false;
  bool ends_command = false;  // help and version: nothing else follows
};

// Every argument, in the order of the description (help and version first,
// then the positional and the options).
std::vector<OptionEntry> option_table();

}  // namespace tavrel
