#include "datauri/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "datauri/base64_avx2.h"

namespace tavrel::datauri {
namespace {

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

void encode_scalar(const unsigned char* in, std::size_t left, char* out) {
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

#ifdef TAVREL_BASE64_AVX2
bool processor_has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

}  // namespace

bool base64_encoder_available(Base64Encoder encoder) {
  switch (encoder) {
    case Base64Encoder::Scalar:
      return true;
    case Base64Encoder::Avx2:
#ifdef TAVREL_BASE64_AVX2
      return processor_has_avx2();
#else
      return false;
#endif
  }
  return false;
}

void base64_encode_into(std::string_view bytes, char* out, Base64Encoder encoder) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t done = 0;
#ifdef TAVREL_BASE64_AVX2
  if (encoder == Base64Encoder::Avx2) done = base64_encode_avx2(in, bytes.size(), out);
#else
  (void)encoder;
#endif
  encode_scalar(in + done, bytes.size() - done, out + done / 3 * 4);
}

void base64_encode_into(std::string_view bytes, char* out) {
#ifdef TAVREL_BASE64_AVX2
  if (processor_has_avx2()) return base64_encode_into(bytes, out, Base64Encoder::Avx2);
#endif
  base64_encode_into(bytes, out, Base64Encoder::Scalar);
}

std::string base64_encode(std::string_view bytes) {
  std::string out(base64_encoded_size(bytes.size()), '\0');
  base64_encode_into(bytes, out.data());
  return out;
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

}  // namespace tavrel::datauri
