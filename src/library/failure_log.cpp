/*
 * Writes a run's failure reports to a uniquely named file beside the log and then moves that file
 * into the log's place, so that the log's name does not stand for a half-written file. With no
 * reports it deletes the log instead, and a delete that fails is ignored.
 */
#include "library/failure_log.h"

#include <fmt/format.h>

#include "base/path_quote.h"
#include "platform/files.h"

namespace tavrel::library {
namespace {

Status write_log(const std::filesystem::path& log, const std::vector<std::string>& reports) {
  // Hidden beside it while it is written, as an output is.
  auto created = platform::create_unique_file(log.parent_path(), ".tavrel-failures.log.");
  if (!created) return fail(std::move(created.error()));
  Status written;
  for (const std::string& report : reports) {
    written = created->file.write_all(report);
    if (!written) break;
  }
  // Closed before the rename and also after a failed write; an error here counts too, as buffered
  // data may only fail now.
  Status closed = created->file.close();
  if (written && closed) {
    auto replaced = platform::replace_file(created->path, log);
    if (replaced && *replaced) return {};
    written = replaced ? fail(platform::name_taken_error()) : fail(std::move(replaced.error()));
  }
  (void)platform::remove_file(created->path);
  // An error of writing or replacing comes first, that of closing only when there is no other.
  return written ? closed : written;
}

}  // namespace

Result<std::optional<std::filesystem::path>> update_failure_log(
    const std::filesystem::path& folder, const std::vector<std::string>& reports) {
  const std::filesystem::path log = folder / std::string(kFailureLogName);
  if (reports.empty()) {
    if (platform::name_taken(log)) (void)platform::remove_file(log);
    return std::optional<std::filesystem::path>();
  }
  if (Status written = write_log(log, reports); !written) {
    return fail(std::move(written.error()),
                fmt::format("failed to write the failure log {}", quoted(log)));
  }
  return std::optional<std::filesystem::path>(log);
}

}  // namespace tavrel::library
