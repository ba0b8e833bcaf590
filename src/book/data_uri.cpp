#include "book/data_uri.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/ascii.h"

namespace tavrel::book {

namespace {

// Every type that can be embedded, by the extension of the name
// (ASCII-lower-cased). The markup's images are the first five; the
// stylesheet may embed the fonts too.
struct MimeEntry {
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
    // With images_only set, "a.woff" gets no entry, although a stylesheet gets "font/woff" for it.
    if (entry.extension == extension && (entry.image || !images_only)) return &entry;
  }
  return nullptr;
}

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit group, so that one lookup does the
// work of two and three input bytes cost two lookups.
constexpr std::array<std::array<char, 2>, 4096> make_pair_table() {
  std::array<std::array<char, 2>, 4096> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3f]};
  }
  return table;
}

constexpr auto kPairs = make_pair_table();

inline std::uint64_t load_big_endian_64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

inline void put_pair(char* out, std::uint32_t index) { std::memcpy(out, kPairs[index].data(), 2); }

// Six input bytes, the top 48 bits of `v`, as eight characters.
inline void encode_48_bits(std::uint64_t v, char* out) {
  put_pair(out, static_cast<std::uint32_t>(v >> 52));
  put_pair(out + 2, static_cast<std::uint32_t>(v >> 40) & 0xfff);
  put_pair(out + 4, static_cast<std::uint32_t>(v >> 28) & 0xfff);
  put_pair(out + 6, static_cast<std::uint32_t>(v >> 16) & 0xfff);
}

}  // namespace

Result<std::string_view> mime_type_for(std::string_view src) {
  // The last dot of the whole string counts, even one in a folder: "a.b/c" has the extension
  // "b/c", which no row matches.
  const std::size_t dot = src.rfind('.');
  if (dot == std::string_view::npos) return fail(fmt::format("no extension for src={}", src));
  const std::string extension = ascii_lower(src.substr(dot + 1));
  // The view points at a literal of the table, so it outlives both `src` and the local
  // `extension`.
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

void base64_encode_into(std::string_view bytes, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  // Each 64-bit load yields six bytes; the last two bytes of the second load
  // are read but not used, hence the margin of two.
  while (left >= 14) {
    encode_48_bits(load_big_endian_64(in), out);
    encode_48_bits(load_big_endian_64(in + 6), out + 8);
    in += 12;
    out += 16;
    left -= 12;
  }
  while (left >= 3) {
    const std::uint32_t group = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    put_pair(out, group >> 12);
    put_pair(out + 2, group & 0xfff);
    in += 3;
    out += 4;
    left -= 3;
  }
  if (left == 1) {
    out[0] = kAlphabet[in[0] >> 2];
    out[1] = kAlphabet[(in[0] & 0x03) << 4];
    out[2] = '=';
    out[3] = '=';
  } else if (left == 2) {
    out[0] = kAlphabet[in[0] >> 2];
    out[1] = kAlphabet[((in[0] & 0x03) << 4) | (in[1] >> 4)];
    out[2] = kAlphabet[(in[1] & 0x0f) << 2];
    out[3] = '=';
  }
}

std::string base64_encode(std::string_view bytes) {
  std::string out(base64_encoded_size(bytes.size()), '\0');
  base64_encode_into(bytes, out.data());
  return out;
}

std::string data_uri(std::string_view mime_type, std::string_view bytes) {
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kEncoding = ";base64,";
  // For "image/png" this is 5 + 9 + 8 = 22, so three bytes, four characters in Base64, make a URI
  // of 26. The encoder writes through a bare pointer, so the size must be exact: too small
  // overruns the string, too large leaves NULs at its end.
  const std::size_t prefix = kScheme.size() + mime_type.size() + kEncoding.size();
  std::string uri(prefix + base64_encoded_size(bytes.size()), '\0');
  char* out = uri.data();
  out = std::copy(kScheme.begin(), kScheme.end(), out);
  out = std::copy(mime_type.begin(), mime_type.end(), out);
  out = std::copy(kEncoding.begin(), kEncoding.end(), out);
  base64_encode_into(bytes, out);
  return uri;
}

void base64_encode_to(std::string_view bytes, ByteSink& out) {
  // Whole groups of three, so that only the last piece has padding.
  constexpr std::size_t kPiece = ByteSink::kMaxSpace / 4 * 3;
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kPiece);
    const std::size_t size = base64_encoded_size(piece.size());
    base64_encode_into(piece, out.space(size));
    out.commit(size);
    bytes.remove_prefix(piece.size());
  }
}

void write_data_uri(std::string_view mime_type, std::string_view bytes, ByteSink& out) {
  out.write("data:");
  out.write(mime_type);
  out.write(";base64,");
  base64_encode_to(bytes, out);
}

}  // namespace tavrel::book
