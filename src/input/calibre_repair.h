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

#include <cstddef>
#include <map>
#include <optional>
#include <string>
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
// kMaxDescriptionSize.
[[nodiscard]] Result<std::optional<RepairPlan>> plan_repair(InputBook& book);

// The repaired copy as a ZIP archive, written into `out` as a stream: every
// member of `book` in its order, changed as `plan` says, then the pages
// added. Fails with the book's or the file's error.
[[nodiscard]] Status write_repair(const RepairPlan& plan, const zip::ZipArchive& book,
                                  platform::OutputFile& out);

}  // namespace tavrel::input
