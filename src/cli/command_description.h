// The command description that parse_command_line parses against, handed to
// tools that read it instead of parsing with it (the shell completion
// generator), so that they never keep a second option table. CLI11 types do
// not leave src/cli/.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tavrel {

// The accepted values of each enumerated option, in their declared order.
using OptionChoices = std::map<const CLI::Option*, std::vector<std::string>>;

// Builds the description as the parse does and lends it to `use`.
void with_command_description(const std::function<void(CLI::App&, const OptionChoices&)>& use);

}  // namespace tavrel
