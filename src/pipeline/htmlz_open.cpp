/*
 * Opens the archive, logs its member names at debug level and wraps the reader as HtmlzFiles.
 */
#include "pipeline/htmlz_open.h"

#include "base/log.h"

namespace tavrel::pipeline {

Result<HtmlzFiles> open_htmlz_files(const std::filesystem::path& path) {
  auto archive = open_zip_archive(path);
  if (!archive) return fail(std::move(archive.error()));
  log_event(LogLevel::Debug, "files inside htmlz",
            {{"filenames", debug_list((*archive)->names())}});
  // Ownership of the reader moves out here, so the names have to be logged before this.
  return HtmlzFiles(std::move(*archive));
}

}  // namespace tavrel::pipeline
