// Opening the temporary HTMLZ for a conversion: the archive, the debug event
// that lists its members, and the bookkeeping around it. The driver calls it
// once ebook-convert has succeeded and the file is open.
//
//   auto files = open_htmlz_files(std::move(file), htmlz_path);
//   if (!files) return fail(std::move(files.error()));
#pragma once

#include <filesystem>

#include "archive/htmlz_files.h"
#include "base/error.h"
#include "platform/files.h"

namespace tavrel::archive {

// The archive in `file` as HTMLZ files; `path` names it in the error
// "failed to read the HTMLZ file at {path} or parse it as a ZIP file", which
// sits over the reader's own.
[[nodiscard]] Result<HtmlzFiles> open_htmlz_files(platform::InputFile file,
                                                  const std::filesystem::path& path);

}  // namespace tavrel::archive
