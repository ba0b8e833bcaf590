// The input book itself, beside the HTMLZ that Calibre made of it: what it
// says of its language, its navigation and the fonts Calibre leaves out. It
// is untrusted like the HTMLZ and read with the same ZIP reader; it is
// opened on first use, and a book that is no ZIP archive, or one that is
// broken, simply has no members.
//
//   InputBook book = InputBook::of(std::move(file));
//   if (auto text = book.read("META-INF/container.xml")) ...
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archive/htmlz_files.h"
#include "platform/files.h"
#include "zip/archive_reader.h"

namespace tavrel::input {

// The input book as a second source of members. It is untrusted like the
// HTMLZ and read with the same ZIP reader; it is opened on first use, and a
// book that is no ZIP archive, or one that is broken, simply has no members.
class InputBook {
 public:
  // The book in `file`, read as an archive when first asked.
  static InputBook of(platform::InputFile file);
  // A book of the members of `archive` (the tests' in-memory archives), or
  // of none.
  explicit InputBook(std::unique_ptr<zip::ArchiveReader> archive = nullptr);

  // The member called exactly `name`, or nothing: absent, or failing to read.
  std::optional<std::string> read(std::string_view name);
  // Whether it has a member called exactly `name`; nothing is read.
  bool contains(std::string_view name);

 private:
  std::optional<platform::InputFile> file_;  // still to be read as an archive
  void open();

  std::optional<archive::HtmlzFiles> members_;
};

}  // namespace tavrel::input
