// The program entry, testable without a process: installs the logger, parses
// the arguments, runs the conversion and turns its outcome into an exit status.
#pragma once

#include <span>
#include <string>

#include "base/error.h"

namespace tavrel {

int run_entry(std::span<const std::string> arguments);

// The failure report: "Error: " and the outermost message, then the causes.
std::string format_report(const Error& error);

}  // namespace tavrel
