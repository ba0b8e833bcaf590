// A ZIP archive held in memory, to be written again with some members renamed,
// replaced or added: how a repaired copy of an input EPUB is made. The names
// are given both as the archive stores them and as the ZIP format says to read
// them, for a reader that reads them by the letter.
//
//   auto copy = ArchiveCopy::open(std::move(epub_bytes));
//   auto renamed = copy->rename(3, "OEBPS/第一章.xhtml");  // its index from now on
//   copy->add("OEBPS/page-1.xhtml", page);
//   auto bytes = copy->write();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace tavrel::zip {

struct StoredName {
  std::string raw;     // the bytes of the directory entry
  std::string strict;  // UTF-8 when the entry says so (bit 11), else read as CP437
  std::string name;    // UTF-8 when the bytes are, else as CP437: what a lenient reader sees
};

class ArchiveCopy {
 public:
  // Fails with libzip's words when `bytes` is no ZIP archive.
  [[nodiscard]] static Result<ArchiveCopy> open(std::string bytes);
  ArchiveCopy(ArchiveCopy&&) noexcept;
  ArchiveCopy& operator=(ArchiveCopy&&) noexcept;
  ~ArchiveCopy();

  const std::vector<StoredName>& names() const { return names_; }
  // The whole content of member `index`.
  [[nodiscard]] Result<std::string> read(std::size_t index);

  // `name` is UTF-8; the copy marks it so (bit 11) where it is not ASCII.
  // The member is written anew, at the end; returns its index from now on.
  [[nodiscard]] Result<std::size_t> rename(std::size_t index, const std::string& name);
  [[nodiscard]] Status replace(std::size_t index, std::string content);
  // Returns the new member's index.
  [[nodiscard]] Result<std::size_t> add(const std::string& name, std::string content);

  // The archive with the changes, every other member copied as it was
  // stored. The copy cannot be changed afterwards.
  [[nodiscard]] Result<std::string> write();

 private:
  struct State;
  explicit ArchiveCopy(std::unique_ptr<State> state, std::vector<StoredName> names);
  std::unique_ptr<State> state_;
  std::vector<StoredName> names_;
};

}  // namespace tavrel::zip
