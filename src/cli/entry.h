// The program entry, testable without a process: installs the logger, parses
// the arguments, runs the books they name (one or several) and returns the
// exit status.
#pragma once

#include <span>
#include <string>

#include "base/error.h"
#include "base/error_report.h"

namespace tavrel {

int run_entry(std::span<const std::string> arguments);

}  // namespace tavrel
