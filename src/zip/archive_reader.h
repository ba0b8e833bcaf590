// Random access to the members of an archive: the name table and one whole
// member by index. The ZIP implementation lives in zip_archive; tests use
// in-memory fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::zip {

class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;
  // Every member name of the central directory (directory entries included),
  // in the order the archive lists them, decoded to UTF-8.
  virtual const std::vector<std::string>& names() const = 0;
  // The whole decompressed content of member `index`, CRC-checked. Errors are
  // the reader's own words, without context. May be called from several
  // threads at once: a read changes nothing that another one sees.
  [[nodiscard]] virtual Result<std::string> read(std::size_t index) const = 0;
  // The size of member `index` that the archive claims: what a read that
  // succeeds returns, so that a thread reading ahead can count it against a
  // budget before it reads.
  virtual std::uint64_t claimed_size(std::size_t index) const = 0;
  // What a read of member `index` holds beside the content while it runs
  // (its compressed data, for one that is inflated), as the archive claims.
  virtual std::uint64_t claimed_read_extra(std::size_t index) const {
    (void)index;
    return 0;
  }
  // At most the first `limit` bytes of member `index`, inflating no more of
  // it than that: for what its start says (a page's first tag), so not
  // checked against its CRC. Errors as read's. By default, a read cut short.
  [[nodiscard]] virtual Result<std::string> read_start(std::size_t index, std::size_t limit) const;
};

// Reads `file` as a ZIP archive. The reader keeps the file open as long as it
// lives; its path may be removed meanwhile. Errors are the reader's own words
// (those of zip_errors.h, and ones that name a member) or the system's,
// without context.
[[nodiscard]] Result<std::unique_ptr<ArchiveReader>> open_zip_archive(platform::InputFile file);

}  // namespace tavrel::zip
