// Random access to the members of an archive: the name table and one whole
// member by index. The ZIP implementation lives in zip_archive; tests use
// in-memory fakes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace tavrel::pipeline {

class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;
  // Every member name of the central directory (directory entries included),
  // in the order the archive lists them, decoded to UTF-8.
  virtual const std::vector<std::string>& names() const = 0;
  // The whole decompressed content of member `index`, CRC-checked. Errors are
  // the reader's own words, without context.
  [[nodiscard]] virtual Result<std::string> read(std::size_t index) = 0;
};

// Opens the HTMLZ at `path` as a ZIP archive. The file stays open as long as
// the reader lives and may be removed meanwhile. Fails with
// "ebook-convert succeeded, but the HTMLZ file at {path} could not be opened"
// or "failed to read the HTMLZ file at {path} or parse it as a ZIP file".
[[nodiscard]] Result<std::unique_ptr<ArchiveReader>> open_zip_archive(
    const std::filesystem::path& path);

}  // namespace tavrel::pipeline
