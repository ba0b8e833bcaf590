// The one failure that is not returned: a fixed part of the program itself is
// broken (a stylesheet pattern that does not compile). No input can cause it,
// so there is nothing to pass up; the process ends with a report as the entry
// prints one ("Error: internal error: ...") and exit status 1, never an abort.
//
//   if (!compiled) internal_error("stylesheet pattern does not compile: " + why);
#pragma once

#include <string_view>

namespace tavrel {

// Writes `report` (a whole report, ended by a line feed) and ends the process
// with status 1 at once; it does not return. The entry installs one over the
// platform's standard error.
using InternalErrorExit = void (*)(std::string_view report);

void install_internal_error_exit(InternalErrorExit exit);

// Ends the process through the installed exit; with none installed, aborts.
[[noreturn]] void internal_error(std::string_view message);

}  // namespace tavrel
