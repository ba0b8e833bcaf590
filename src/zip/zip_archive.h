// A ZIP file as our own reader sees it: the ArchiveReader that the HTMLZ and
// the input book are read through, and what the repaired copy of an input
// EPUB needs beyond it: each member's entry, its name as the archive stores
// it, and its data as stored, to be copied into another archive unchanged.
//
//   auto archive = ZipArchive::open(std::make_shared<platform::InputFile>(std::move(file)));
//   for (std::size_t i = 0; i < (*archive)->names().size(); ++i)
//     if ((*archive)->stored_name(i).strict == name) ...
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/files.h"
#include "zip/archive_reader.h"
#include "zip/central_directory.h"

namespace tavrel::zip {

class ReadWindow;

// A member's name three ways.
struct StoredName {
  std::string raw;     // the bytes of the directory entry
  std::string strict;  // UTF-8 when the entry says so (bit 11), else read as CP437
  std::string name;    // UTF-8 when the bytes are, else as CP437: what a lenient reader sees
};

class ZipArchive final : public ArchiveReader {
 public:
  // Reads the central directory of `file`, which others may go on reading
  // (by positioned reads, which leave it as it was). Errors are the reader's
  // own words (zip_errors.h) or the system's, without context.
  [[nodiscard]] static Result<std::unique_ptr<ZipArchive>> open(
      std::shared_ptr<const platform::InputFile> file);

  const std::vector<std::string>& names() const override { return directory_.names; }
  [[nodiscard]] Result<std::string> read(std::size_t index) const override;
  // A stored member is read straight into its content.
  std::uint64_t claimed_read_extra(std::size_t index) const override;
  [[nodiscard]] Result<std::string> read_start(std::size_t index, std::size_t limit) const override;
  // The compressed data too is read a piece at a time.
  [[nodiscard]] Status read_in_pieces(std::size_t index, const Piece& out) const override;
  // Where the file was opened to discard, the whole pages of the member's
  // data (as stored) are freed.
  void discard(std::size_t index) const override;
  // A read refuses any other size.
  std::uint64_t claimed_size(std::size_t index) const override {
    return directory_.members.at(index).size;
  }

  const MemberEntry& entry(std::size_t index) const { return directory_.members.at(index); }
  StoredName stored_name(std::size_t index) const;
  // The member's data as the archive stores it (compressed, when it is),
  // handed to `out` in pieces; fails as a read does when its local header is
  // not where the entry says or its data runs past the file, or with the
  // first failure of `out`.
  [[nodiscard]] Status copy_stored(std::size_t index, const Piece& out) const;

  ZipArchive(std::shared_ptr<const platform::InputFile> file, std::uint64_t size,
             CentralDirectory directory);

 private:
  // Where the data of `m` begins in the file, after its local header; the
  // local header read (with the data, when `with_data`) is in `window`.
  struct Located {
    std::uint64_t data_offset = 0;
    std::optional<std::string_view> data;  // when the first read took all of it
  };
  // Fails unless the member is stored or deflated, and not encrypted.
  [[nodiscard]] Status check_readable(std::size_t index) const;
  [[nodiscard]] Result<Located> locate(std::size_t index, bool with_data, ReadWindow& window) const;
  [[nodiscard]] Result<std::string> read_stored(const MemberEntry& m, const std::string& name,
                                                const Located& at) const;
  [[nodiscard]] Result<std::string> read_deflated(const MemberEntry& m, const std::string& name,
                                                  const Located& at, ReadWindow& window) const;
  [[nodiscard]] Status inflate_in_pieces(const MemberEntry& m, const std::string& name,
                                         const Located& at, const Piece& out) const;

  // Whether no two members share a byte of the file (headers and data),
  // found at the first discard: where two do, as no ZIP writer makes them,
  // discarding one would take the other's bytes, so nothing is discarded.
  bool members_apart() const;

  std::uint64_t id_;  // for the thread's read window
  std::shared_ptr<const platform::InputFile> file_;
  std::uint64_t size_;
  CentralDirectory directory_;
  mutable std::once_flag apart_found_;
  mutable bool apart_ = false;
};

}  // namespace tavrel::zip
