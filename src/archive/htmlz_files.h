// The open HTMLZ archive and the bookkeeping of which members the book used:
// `unreferenced` holds the members never read, `missing` the names asked for
// but absent. The driver, the cover lookup and the image rules of the HTML
// rewrite read members through it; the header comment lists both sets.
//
//   HtmlzFiles files(std::move(reader));
//   auto content = files.read_file("images/a.png");  // Result<optional<string>>
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "zip/archive_reader.h"

namespace tavrel::archive {

class HtmlzFiles {
 public:
  explicit HtmlzFiles(std::unique_ptr<zip::ArchiveReader> archive);
  HtmlzFiles(HtmlzFiles&&) = default;
  HtmlzFiles& operator=(HtmlzFiles&&) = default;

  // The member called exactly `name`, or nothing (and `name` is recorded as
  // missing) when the archive has no such member.
  [[nodiscard]] Result<std::optional<std::string>> read_file(std::string_view name);
  // The bookkeeping of a read_file that succeeds, without the read: whether
  // the member exists, recorded as referenced or as missing.
  bool note_reference(std::string_view name);

  // Every member name, in the archive's order (see ArchiveReader::names).
  const std::vector<std::string>& names() const { return archive_->names(); }
  // Whether the archive holds a member called exactly `name`; nothing is
  // recorded.
  bool contains(std::string_view name) const;
  // read_file for a caller that may find the member elsewhere: an absent
  // name is not recorded as missing, so that the caller can record_missing
  // it when it is found nowhere.
  [[nodiscard]] Result<std::optional<std::string>> read_file_if_present(std::string_view name);
  void record_missing(std::string_view name);
  // read_file for a member too large to hold, the one at `index`: its content
  // handed to `out` in pieces (see ArchiveReader::read_in_pieces), and the
  // member recorded as referenced once it is read.
  [[nodiscard]] Status read_in_pieces(std::size_t index, const zip::ArchiveReader::Piece& out);

  // For threads that read members ahead of the one that uses them: the
  // archive's index of the member called exactly `name`, and the read of the
  // member at `index` (the same bytes or error as read_file's) and its size
  // as claimed. These record nothing, so that several threads may call them
  // at once, and beside the other members.
  std::optional<std::size_t> index_of(std::string_view name) const;
  [[nodiscard]] Result<std::string> read_at_index(std::size_t index) const;
  // read_at_index for a thread that reads members for another, out of the
  // file's order: it keeps nothing of the file in memory afterwards (the
  // reader's window would hold memory outside any budget until its next read).
  [[nodiscard]] Result<std::string> read_ahead(std::size_t index) const;
  std::uint64_t claimed_size(std::size_t index) const;
  // The most that a read of member `index` holds at once, as claimed: its
  // content and what it is read from.
  std::uint64_t claimed_read_footprint(std::size_t index) const;
  // At most the first `limit` bytes of the member at `index` (see
  // ArchiveReader::read_start); records nothing.
  [[nodiscard]] Result<std::string> read_start_at_index(std::size_t index, std::size_t limit) const;

  // For a reader whose last read of a member is its last use: the member
  // `name` will not be read again, and its storage in the archive's file may
  // go (see ArchiveReader::discard), unless another reader has said that it
  // reads it later (read_later). Nothing for a name the archive lacks.
  void discard(std::string_view name) const;
  // Another reader (the stylesheet's) will read the member `name`, maybe
  // after a discard of it: that discard leaves it alone.
  void read_later(std::string_view name);

  const std::unordered_set<std::string>& unreferenced() const { return unreferenced_; }
  const std::unordered_set<std::string>& missing() const { return missing_; }

 private:
  std::unique_ptr<zip::ArchiveReader> archive_;
  std::unordered_map<std::string, std::size_t> index_by_name_;
  std::unordered_set<std::string> unreferenced_;
  std::unordered_set<std::string> missing_;
  std::unordered_set<std::string> read_later_;
};

}  // namespace tavrel::archive
