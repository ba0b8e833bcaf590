// Opening the temporary HTMLZ for a conversion: the archive, the debug event
// that lists its members, and the bookkeeping around it. The driver calls it
// once ebook-convert has succeeded.
//
//   auto files = open_htmlz_files(htmlz_path);
//   if (!files) return fail(std::move(files.error()));
#pragma once

#include <filesystem>

#include "base/error.h"
#include "pipeline/htmlz_files.h"

namespace tavrel::pipeline {

// The archive at `path` as HTMLZ files; fails with the messages of
// open_zip_archive.
[[nodiscard]] Result<HtmlzFiles> open_htmlz_files(const std::filesystem::path& path);

}  // namespace tavrel::pipeline
