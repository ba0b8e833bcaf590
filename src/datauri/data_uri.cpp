/*
 * Maps a file name's extension to a MIME type through one table and joins a type and Base64 text
 * into a `data:` URI. Both lookups take the text after the last dot, lower-case it and go through
 * find_entry; the markup's accepts images only and fails with a message, the stylesheet's accepts
 * fonts too and returns nothing on a miss. The URI is either built in one exactly sized string or
 * written to a sink in pieces.
 */
#include "datauri/data_uri.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"

namespace tavrel::datauri {

namespace {

// Every type that can be embedded, by the extension of the name
// (ASCII-lower-cased). The markup's images are the first five; the
// stylesheet may embed the fonts too.
struct MimeEntry {
  // Lower case and without the dot, since find_entry compares it exactly.
  std::string_view extension;
  std::string_view mime_type;
  bool image;
};

constexpr std::array<MimeEntry, 9> kMimeTypes{{
    {"gif", "image/gif", true},
    {"jpg", "image/jpeg", true},
    {"jpeg", "image/jpeg", true},
    {"png", "image/png", true},
    {"svg", "image/svg+xml", true},
    {"ttf", "font/ttf", false},
    {"otf", "font/otf", false},
    {"woff", "font/woff", false},
    {"woff2", "font/woff2", false},
}};

// The entry for `extension` (lower case), or none.
const MimeEntry* find_entry(std::string_view extension, bool images_only) {
  for (const MimeEntry& entry : kMimeTypes) {
    // With images_only a font is passed over like an unknown extension, so "a.ttf" in the markup
    // ends in the "no mimetype" error.
    if (entry.extension == extension && (entry.image || !images_only)) return &entry;
  }
  return nullptr;
}

}  // namespace

Result<std::string_view> mime_type_for(std::string_view src) {
  const std::size_t dot = src.rfind('.');
  if (dot == std::string_view::npos) return fail(fmt::format("no extension for src={}", src));
  const std::string extension = ascii_lower(src.substr(dot + 1));
  // The view returned points at a literal in the table, so it outlives the local `extension`.
  if (const MimeEntry* entry = find_entry(extension, /*images_only=*/true)) return entry->mime_type;
  return fail(fmt::format("no mimetype for extension {}", extension));
}

Result<std::string_view> member_mime_type(std::string_view name) {
  auto mime_type = mime_type_for(name);
  if (!mime_type) {
    return fail(std::move(mime_type.error()),
                fmt::format("failed to determine mime type for file {}", name));
  }
  return *mime_type;
}

std::optional<std::string_view> stylesheet_mime_type_for(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const MimeEntry* entry = find_entry(ascii_lower(name.substr(dot + 1)), /*images_only=*/false);
  if (!entry) return std::nullopt;
  return entry->mime_type;
}

std::string data_uri(std::string_view mime_type, std::string_view bytes) {
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kEncoding = ";base64,";
  const std::size_t prefix = kScheme.size() + mime_type.size() + kEncoding.size();
  // Sized exactly, so nothing below checks for room: "image/png" with 4 bytes takes 5 + 9 + 8
  // characters of prefix and 8 of Base64, 30 in all.
  std::string uri(prefix + base64_encoded_size(bytes.size()), '\0');
  char* out = uri.data();
  out = std::copy(kScheme.begin(), kScheme.end(), out);
  out = std::copy(mime_type.begin(), mime_type.end(), out);
  out = std::copy(kEncoding.begin(), kEncoding.end(), out);
  base64_encode_into(bytes, out);
  return uri;
}

void write_data_uri(std::string_view mime_type, std::string_view bytes, ByteSink& out) {
  out.write("data:");
  out.write(mime_type);
  out.write(";base64,");
  base64_encode_to(bytes, out);
}

}  // namespace tavrel::datauri
