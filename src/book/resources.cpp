#include "book/resources.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavrel::book {

namespace {

struct MimeEntry {
  std::string_view extension;
  std::string_view mime_type;
};

constexpr std::array<MimeEntry, 5> kMimeTypes{{
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
}};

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
  const std::size_t dot = src.rfind('.');
  if (dot == std::string_view::npos) return fail(fmt::format("no extension for src={}", src));
  const std::string extension = ascii_lower(src.substr(dot + 1));
  for (const MimeEntry& entry : kMimeTypes) {
    if (entry.extension == extension) return entry.mime_type;
  }
  return fail(fmt::format("no mimetype for extension {}", extension));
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

Result<std::string_view> member_mime_type(std::string_view name) {
  auto mime_type = mime_type_for(name);
  if (!mime_type) {
    return fail(std::move(mime_type.error()),
                fmt::format("failed to determine mime type for file {}", name));
  }
  return *mime_type;
}

Result<std::string> member_data_uri(std::string_view name, std::string_view bytes) {
  auto mime_type = member_mime_type(name);
  if (!mime_type) return fail(std::move(mime_type.error()));
  return data_uri(*mime_type, bytes);
}

namespace {

void embed(html::Element& element, std::string_view attribute,
           std::shared_ptr<const std::string> bytes, std::string_view mime_type,
           bool wrap_in_comments) {
  element.set_attribute_streamed(attribute, [bytes = std::move(bytes), mime_type](ByteSink& out) {
    write_data_uri(mime_type, *bytes, out);
  });
  if (wrap_in_comments) {
    constexpr std::string_view kLineBreakComment = "<!--\n-->";
    element.before(kLineBreakComment);
    element.after(kLineBreakComment);
  }
}

}  // namespace

Status ImageInliner::operator()(html::Element& element, std::string_view attribute,
                                bool wrap_in_comments) {
  const std::optional<std::string_view> found = element.get_attribute(attribute);
  if (!found) return {};
  // Decoded as the document's text is, so that the lookup and the lists of
  // the header see the characters a browser would (and stay UTF-8). Also our
  // own copy: the element may reuse the value's storage once it changes.
  std::string value = decode_utf8_lossy(*found);

  // The member has been read before, so the bookkeeping is as a new read
  // would leave it.
  if (const auto kept = kept_.find(value); kept != kept_.end()) {
    std::shared_ptr<const std::string> bytes = kept->second.bytes;
    const std::string_view mime_type = kept->second.mime_type;
    if (--kept->second.references_left == 0) kept_.erase(kept);
    embed(element, attribute, std::move(bytes), mime_type, wrap_in_comments);
    return {};
  }

  auto content = files_.read_file(value);
  if (!content) return fail(std::move(content.error()));
  if (!content->has_value()) return {};

  auto mime_type = member_mime_type(value);
  if (!mime_type) return fail(std::move(mime_type.error()));
  auto bytes = std::make_shared<const std::string>(std::move(**content));
  if (counts_ != nullptr) {
    if (const auto count = counts_->find(value); count != counts_->end() && count->second > 1)
      kept_.emplace(std::move(value), Kept{bytes, *mime_type, count->second - 1});
  }
  embed(element, attribute, std::move(bytes), *mime_type, wrap_in_comments);
  return {};
}

Status inline_reference(html::Element& element, std::string_view attribute, bool wrap_in_comments,
                        htmlz::HtmlzFiles& files) {
  return ImageInliner(files)(element, attribute, wrap_in_comments);
}

}  // namespace tavrel::book
