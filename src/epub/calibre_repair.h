// EPUBs that Calibre 6 refuses or reads only in part, and the repaired copy
// that it reads whole. Calibre keeps only XHTML pages in the spine: a page
// that is an image or an SVG document is dropped, and a book of such pages
// (a comic, a picture book) stops with "Spine is empty". And it reads a ZIP
// member's name as UTF-8 only when the entry carries the UTF-8 flag (bit 11),
// else as CP437, so a book whose non-ASCII names lack the flag (common for
// Japanese books) has each such file "not found". The copy wraps each image
// or SVG page in a small XHTML page that shows it whole, and stores each name
// as the package document names it, flagged. Nothing is copied unless the
// package shows the need; the input is never changed.
//
//   auto needs = needs_repair(input);            // reads only the two XML documents
//   if (needs && *needs) auto copy = repair(std::move(bytes));
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "zip/archive_reader.h"

namespace tavrel::epub {

// Whether the EPUB read by `archive` (its names as the ZIP format says to
// read them, as Calibre does) has a page in its spine that is no XHTML, or
// names a file in its manifest that is not there under its name. False for
// anything that is not such an EPUB: that is for Calibre to report.
bool needs_repair(zip::ArchiveReader& archive);

struct RepairedBook {
  std::string bytes;  // the copy, a ZIP archive
  // What was done, one line each, for the header comment: "page 2, the
  // image images/p2.jpg, wrapped in images/tavrel-page-2.xhtml", "the file
  // name OEBPS/第一章.xhtml stored as UTF-8".
  std::vector<std::string> repairs;
};

// The repaired copy of the EPUB `bytes`; nothing when no repair applies after
// all (the files the manifest misses are nowhere in the archive) or when it
// cannot be read as an EPUB (Calibre says why). Fails when the copy cannot
// be made, and when a name is to be read in a legacy code page whose
// converter ICU lacks.
[[nodiscard]] Result<std::optional<RepairedBook>> repair(std::string bytes);

// The code pages that tools write names in when they set no UTF-8 flag, most
// often: Japanese, Chinese and Korean Windows and Unix code pages, by the
// names of their ICU converters.
inline constexpr std::array<const char*, 5> kLegacyEncodings = {"windows-31j", "EUC-JP", "GBK",
                                                                "Big5", "EUC-KR"};

// `raw` read in `encoding` (an ICU converter name), as UTF-8; nothing when it
// is no text there. Fails when ICU cannot open the converter (its data is
// missing from the build): a name passed over would be a chapter lost.
[[nodiscard]] Result<std::optional<std::string>> decode_name(std::string_view raw,
                                                             const char* encoding);

}  // namespace tavrel::epub
