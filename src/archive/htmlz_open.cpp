/*
 * Turns an open file into HtmlzFiles, or into an error that adds the path to the reader's own.
 */
#include "archive/htmlz_open.h"

#include <fmt/format.h>

#include "base/log.h"
#include "base/path_quote.h"

namespace tavrel::archive {

Result<HtmlzFiles> open_htmlz_files(platform::InputFile file, const std::filesystem::path& path) {
  auto archive = zip::open_zip_archive(std::move(file));
  if (!archive) {
    return fail(
        std::move(archive.error()),
        fmt::format("failed to read the HTMLZ file at {} or parse it as a ZIP file", quoted(path)));
  }
  // Has to precede the return, which moves the reader out of `archive`.
  log_event(LogLevel::Debug, "files inside htmlz",
            {{"filenames", debug_list((*archive)->names())}});
  return HtmlzFiles(std::move(*archive));
}

}  // namespace tavrel::archive
