// The command line that fills the settings record of one conversion. The
// entry parses the arguments once and hands the record to the driver.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "convert/convert.h"

namespace tavrel {

// What parsing the command line came to: a record to run, or an exit status
// after help, version or a usage error has been printed.
struct ParseOutcome {
  std::optional<ConvertCommand> command;
  int exit_status = 0;
};

// Parses `arguments` (without the program's own path). Help and version go to
// `out`, usage errors to `err`.
ParseOutcome parse_command_line(std::span<const std::string> arguments, std::string& out,
                                std::string& err);

}  // namespace tavrel
