// The book stylesheet's own resources embedded: every url(...) that names an
// archive member (an image or a font) becomes a `data:` URI. Calibre's HTMLZ
// leaves out the fonts a book embeds but keeps their url() as the path the
// font had in the original book, so a URL that names no HTMLZ member is
// looked for in the input book too, when that is a ZIP archive (EPUB, KEPUB).
//
//   InputBook book = InputBook::of(std::move(input_file));
//   auto css = inline_stylesheet_resources(stylesheet, files, book);
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "htmlz/htmlz_files.h"
#include "platform/files.h"
#include "zip/archive_reader.h"

namespace tavrel::book {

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

  std::optional<htmlz::HtmlzFiles> members_;
};

// `stylesheet` with each url(...) that names a member (see resolve_member_url)
// written as url("data:...#fragment"), the fragment (if any) percent-encoded
// where a CSS string or a URL needs it. A member of the HTMLZ is read through `files`
// and so counts as referenced; a name the HTMLZ lacks is taken from
// `input_book`; a name found in neither, or one of a type that cannot be
// embedded and not in the HTMLZ, stays as written and is recorded as missing
// (a URL that climbs above the root: as written). A member of the HTMLZ of a
// type that cannot be embedded is not read, and stays unreferenced. data:,
// absolute and fragment-only URLs are left alone. Fails only when an HTMLZ
// member cannot be read, with the archive's error.
[[nodiscard]] Result<std::string> inline_stylesheet_resources(std::string_view stylesheet,
                                                              htmlz::HtmlzFiles& files,
                                                              InputBook& input_book);

}  // namespace tavrel::book
