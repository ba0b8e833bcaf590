// The three members every HTMLZ must hold, read and checked before anything
// else uses the archive. The driver calls load_required_members right after
// opening it.
//
//   auto members = load_required_members(files);
//   if (!members) return fail(std::move(members.error()));
//   rewrite(members->index_html);
#pragma once

#include <cstddef>
#include <string>

#include "archive/htmlz_files.h"
#include "base/error.h"

namespace tavrel::archive {

// Real package documents are kilobytes; a larger one can only be a node bomb,
// which libxml2 would turn into gigabytes of tree (some 140 bytes a node).
inline constexpr std::size_t kMaxMetadataOpfSize = std::size_t{16} << 20;

struct RequiredMembers {
  std::string index_html;    // bytes, starting with "<html><head>"
  std::string style_css;     // valid UTF-8
  std::string metadata_opf;  // valid UTF-8
};

// Reads index.html, style.css and metadata.opf in this order; the first
// failure ends the loading, so later members are then not read. A
// metadata.opf larger than kMaxMetadataOpfSize is refused with
// "metadata.opf in HTMLZ is larger than 16 MiB ({size} bytes)".
[[nodiscard]] Result<RequiredMembers> load_required_members(HtmlzFiles& files);

}  // namespace tavrel::archive
