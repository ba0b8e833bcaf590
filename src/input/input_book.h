// The input book, opened once for the whole conversion: its file, which the
// screening reads from, and its members when it is a ZIP archive (an EPUB, a
// KEPUB), which the language reader, the repair for Calibre, the navigation
// and the stylesheet's resources read. It is untrusted like the HTMLZ and
// read with the same ZIP reader; a book that is no ZIP archive, or a broken
// one, simply has no members.
//
//   auto book = InputBook::open(path);
//   if (!book) return fail(std::move(book.error()));
//   screen(book->file(), book->size());
//   if (auto text = book->read("META-INF/container.xml")) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/htmlz_files.h"
#include "base/error.h"
#include "platform/files.h"
#include "zip/archive_reader.h"
#include "zip/zip_archive.h"

namespace tavrel::input {

// What a member read for what it says of the book (its container, package
// and navigation documents, its pages' first tags) may claim at most: real
// ones are kilobytes, and a larger one would only hold memory.
inline constexpr std::size_t kMaxDescriptionSize = std::size_t{16} << 20;

// Fails with "{name} in the input book is larger than {limit in MiB} MiB
// ({claim} bytes)" when the member `name` claims more than `limit` bytes.
[[nodiscard]] Status check_member_claim(std::string_view name, std::uint64_t claim,
                                        std::size_t limit);

class InputBook {
 public:
  // The book at `path`, opened (a regular file only). Fails with
  // "failed to open input file; are the path and permissions correct?" or
  // "failed to get metadata for input file" over the system's error.
  [[nodiscard]] static Result<InputBook> open(const std::filesystem::path& path);
  // A book of the members of `archive` (the tests' in-memory archives), or
  // of none; it has no file.
  explicit InputBook(std::unique_ptr<zip::ArchiveReader> archive = nullptr);

  // The open file, for positioned reads; none for a book of an archive alone.
  const platform::InputFile* file() const { return file_.get(); }
  std::uint64_t size() const { return size_; }

  // The book as a ZIP archive, its directory read on first use; nothing when
  // it is no ZIP archive (or one of the tests' archives).
  const zip::ZipArchive* zip_archive();

  // Every member name, in the archive's order; none without members.
  const std::vector<std::string>& names();
  // The member called exactly `name` (the last of that name, as Calibre
  // reads it), or nothing: absent, or failing to read.
  std::optional<std::string> read(std::string_view name);
  // At most the first `limit` bytes of the member called exactly `name`,
  // with no more of it inflated (a page's first tag); nothing when it is
  // absent or fails to read.
  std::optional<std::string> read_start(std::string_view name, std::size_t limit);
  // Whether it has a member called exactly `name`; nothing is read.
  bool contains(std::string_view name);
  // The member called exactly `name` when it is there and claims at most
  // `limit` bytes: nothing when it is absent or fails to read; fails with
  // "{name} in the input book is larger than {limit in MiB} MiB ({size}
  // bytes)" when it claims more, before anything of it is read.
  [[nodiscard]] Result<std::optional<std::string>> read_at_most(std::string_view name,
                                                                std::size_t limit);

 private:
  void open_members();

  std::shared_ptr<const platform::InputFile> file_;
  std::uint64_t size_ = 0;
  bool opened_ = false;
  const zip::ZipArchive* zip_ = nullptr;  // members_'s archive, when it is a ZIP file
  std::optional<archive::HtmlzFiles> members_;
};

}  // namespace tavrel::input
