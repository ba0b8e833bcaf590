// The three members every HTMLZ must hold, read and checked before anything
// else uses the archive. The driver calls load_required_members right after
// opening it.
//
//   auto members = load_required_members(files, LargeIndexHtml{private_path, 64 << 20});
//   if (!members) return fail(std::move(members.error()));
//   rewrite(members->index_html.text());
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "archive/htmlz_files.h"
#include "archive/index_html.h"
#include "base/error.h"

namespace tavrel::archive {

// Real package documents are kilobytes; a larger one can only be a node bomb,
// which libxml2 would turn into gigabytes of tree (some 140 bytes a node).
inline constexpr std::size_t kMaxMetadataOpfSize = std::size_t{16} << 20;

struct RequiredMembers {
  IndexHtml index_html;      // bytes, starting with "<html><head>"
  std::string style_css;     // valid UTF-8
  std::string metadata_opf;  // valid UTF-8
};

// Where an index.html too large to hold goes: one that the archive claims to
// be more than `held_up_to` bytes long is read in pieces (inflated as a
// stream) into a new file at `file`, which is then mapped and its name
// removed. `file` lies in a private folder, which takes it away should the
// run end before.
struct LargeIndexHtml {
  std::filesystem::path file;
  std::uint64_t held_up_to = 0;
};

// Reads index.html, style.css and metadata.opf in this order; the first
// failure ends the loading, so later members are then not read. Without
// `large`, index.html is always held. The archive's errors are the same
// either way; one that writing or mapping the file meets is "failed to write
// index.html into {file}" or "failed to map index.html from {file}" over the
// system's. A
// metadata.opf larger than kMaxMetadataOpfSize is refused with
// "metadata.opf in HTMLZ is larger than 16 MiB ({size} bytes)".
[[nodiscard]] Result<RequiredMembers> load_required_members(
    HtmlzFiles& files, const std::optional<LargeIndexHtml>& large = std::nullopt);

}  // namespace tavrel::archive
