// The failure log of a run of several books: tavrel-failures.log in the
// output folder, every failure's whole report in the order of the run, so
// that a long run's failures can be read after its summary. Each run
// replaces it, and a run without failures removes it.
//
//   auto log = update_failure_log(output_folder, reports);  // reports as the terminal got them
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tavrel::library {

inline constexpr std::string_view kFailureLogName = "tavrel-failures.log";

// Writes `reports` one after the other into `folder`/tavrel-failures.log,
// which takes its name in one step once complete; with no report, removes
// the log of an earlier run. Returns the log's path, or nothing when none
// was written. Fails with "failed to write the failure log {path}" over the
// system's error.
[[nodiscard]] Result<std::optional<std::filesystem::path>> update_failure_log(
    const std::filesystem::path& folder, const std::vector<std::string>& reports);

}  // namespace tavrel::library
