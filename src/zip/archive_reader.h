// Random access to the members of an archive: the name table and one whole
// member by index. The ZIP implementation lives in zip_archive; tests use
// in-memory fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
  // The content of member `index` as read() gives it, handed to `out` in
  // pieces as it is read or inflated, for a member too large to hold: no more
  // than a few pieces are held at once. The checks are read()'s and fail with
  // its errors, but a check of the whole (the CRC, the size) fails only once
  // every piece has been handed out; `out`'s own first failure ends the read
  // with that error. By default, one piece: the whole read.
  using Piece = std::function<Status(std::string_view)>;
  [[nodiscard]] virtual Status read_in_pieces(std::size_t index, const Piece& out) const;
  // Member `index` will not be read again: the storage of its data in the
  // archive's file may go (see platform::InputFile::discard), and a read of
  // it afterwards may fail or find other bytes; the other members read as
  // before. By default, and when anything goes wrong, nothing happens.
  virtual void discard(std::size_t index) const { (void)index; }
};

// Reads `file` as a ZIP archive. The reader keeps the file open as long as it
// lives; its path may be removed meanwhile. Errors are the reader's own words
// (those of zip_errors.h, and ones that name a member) or the system's,
// without context.
[[nodiscard]] Result<std::unique_ptr<ArchiveReader>> open_zip_archive(platform::InputFile file);

}  // namespace tavrel::zip
