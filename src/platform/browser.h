// Showing a file in the user's default web browser, for --open: the
// desktop's opener (xdg-open; open on macOS) or the Windows shell. The
// opener gets the file's absolute path as its one argument, so that no name
// (one starting with "-") can be read as an option, and runs apart from this
// process, which does not wait for the browser.
//
//   if (Status shown = platform::open_in_browser(output); !shown) report(shown.error());
#pragma once

#include <filesystem>

#include "base/error.h"

namespace tavrel::platform {

// Fails when the opener cannot be started or says it failed.
[[nodiscard]] Status open_in_browser(const std::filesystem::path& file);

}  // namespace tavrel::platform
