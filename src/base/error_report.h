// How a failure is shown to the person at the terminal: the whole chain of an
// error, written once by the entry (or, for each book of a run of several,
// by the batch).
//
//   platform::write_stderr(format_report(error));
#pragma once

#include <string>

#include "base/error.h"

namespace tavrel {

// The failure report: "Error: " and the outermost message, then the causes.
std::string format_report(const Error& error);

}  // namespace tavrel
