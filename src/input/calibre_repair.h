// EPUBs that Calibre 6 refuses or reads only in part, and the repaired copy
// that it reads whole. Calibre keeps only XHTML pages in the spine: a page
// that is an image or an SVG document is dropped, and a book of such pages
// (a comic, a picture book) stops with "Spine is empty". And it reads a ZIP
// member's name as UTF-8 only when the entry carries the UTF-8 flag (bit 11),
// else as CP437, so a book whose non-ASCII names lack the flag (common for
// Japanese books) has each such file "not found". The copy wraps each image
// or SVG page in a small XHTML page that shows it whole, and stores each name
// as the package document names it, flagged. Nothing is copied unless the
// package that Calibre reads (container.h) shows the need; the input is never
// changed, and it is copied through member by member, never held whole.
//
//   auto plan = plan_repair(book);                    // reads the two XML documents
//   if (plan && *plan) write_repair(**plan, *book.zip_archive(), file);
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "input/input_book.h"
#include "platform/files.h"
#include "zip/zip_archive.h"

namespace tavrel::input {

// What the copy changes of the book, by the index of each member changed.
struct RepairPlan {
  // What is done, one line each, for the header comment: "page 2, the
  // image/jpeg images/p2.jpg, wrapped in the page images/tavrel-page-2.xhtml",
  // "the file name OEBPS/第一章.xhtml stored as UTF-8, so that Calibre reads
  // it".
  std::vector<std::string> repairs;
  std::map<std::size_t, std::string> renamed;  // the name each is stored under
  // The package document's index and its text with the wrapped pages in it.
  std::optional<std::pair<std::size_t, std::string>> package;
  std::vector<std::pair<std::string, std::string>> added;  // pages: name, text
};

// The repair that the ZIP archive `book` needs, or nothing when it needs
// none, when no repair applies after all (the files the manifest misses are
// nowhere in it), or when it is no EPUB that can be read (Calibre says why).
// Fails when its container or package document is larger than
// kMaxDescriptionSize ("failed to read the package document of the input
// book" over the size), and when a name is to be read in a legacy code page
// whose converter ICU lacks ("failed to repair the book for Calibre" over
// decode_name's error): a book repaired in part would lose what the repair
// passed over.
[[nodiscard]] Result<std::optional<RepairPlan>> plan_repair(InputBook& book);

// The code pages that tools write names in when they set no UTF-8 flag, most
// often: Japanese, Chinese and Korean Windows and Unix code pages, by the
// names of their ICU converters.
inline constexpr std::array<const char*, 5> kLegacyEncodings = {"windows-31j", "EUC-JP", "GBK",
                                                                "Big5", "EUC-KR"};

// `raw` read in `encoding` (an ICU converter name), as UTF-8; nothing when it
// is no text there. Fails when ICU cannot open the converter (its data is
// missing from the build): "cannot read file names in {encoding}: ICU has no
// converter for it ({ICU's error})".
[[nodiscard]] Result<std::optional<std::string>> decode_name(std::string_view raw,
                                                             const char* encoding);

// The repaired copy as a ZIP archive, written into `out` as a stream: every
// member of `book` in its order, changed as `plan` says, then the pages
// added. Fails with the book's or the file's error.
[[nodiscard]] Status write_repair(const RepairPlan& plan, const zip::ZipArchive& book,
                                  platform::OutputFile& out);

}  // namespace tavrel::input
