#include "datauri/base64_avx2.h"

#ifdef TAVREL_BASE64_AVX2

#include <immintrin.h>

namespace tavrel::datauri {
namespace {

// Twelve input bytes in each 128-bit lane: each group of three (a, b, c)
// becomes the four bytes b, a, c, b, so that every 6-bit index lies inside
// one 16-bit half, where a multiply can move it into place.
[[gnu::target("avx2")]] inline __m256i load_groups(const unsigned char* in) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
  const __m256i lanes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  const __m256i order = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                         1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  return _mm256_shuffle_epi8(lanes, order);
}

// One 6-bit index in each byte, in output order.
[[gnu::target("avx2")]] inline __m256i split_indices(__m256i groups) {
  // Indices 0 and 2 of each group, shifted right by 10 and 6 bits.
  const __m256i first = _mm256_mulhi_epu16(_mm256_and_si256(groups, _mm256_set1_epi32(0x0fc0fc00)),
                                           _mm256_set1_epi32(0x04000040));
  // Indices 1 and 3, shifted left by 4 and 8 bits.
  const __m256i second = _mm256_mullo_epi16(_mm256_and_si256(groups, _mm256_set1_epi32(0x003f03f0)),
                                            _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(first, second);
}

// The alphabet as offsets: each index falls in one of five ranges (A-Z, a-z,
// 0-9, "+", "/"), which a byte shuffle turns into the offset that takes the
// index to its character.
[[gnu::target("avx2")]] inline __m256i to_characters(__m256i indices) {
  // 0 for a-z (26-51), 1-10 for the digits, 11 for "+", 12 for "/" ...
  __m256i range = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
  // ... and 13 for A-Z (0-25).
  const __m256i capital = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
  range = _mm256_or_si256(range, _mm256_and_si256(capital, _mm256_set1_epi8(13)));
  const __m256i offsets =
      _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,  //
                       'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm256_add_epi8(indices, _mm256_shuffle_epi8(offsets, range));
}

[[gnu::target("avx2")]] inline void encode_block(const unsigned char* in, char* out) {
  const __m256i text = to_characters(split_indices(load_groups(in)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), text);
}

}  // namespace

[[gnu::target("avx2")]] std::size_t base64_encode_avx2(const unsigned char* in, std::size_t size,
                                                       char* out) {
  // Each block reads 28 bytes and encodes the first 24.
  std::size_t done = 0;
  while (size - done >= 4 * 24 + 4) {
    encode_block(in + done, out);
    encode_block(in + done + 24, out + 32);
    encode_block(in + done + 48, out + 64);
    encode_block(in + done + 72, out + 96);
    done += 4 * 24;
    out += 4 * 32;
  }
  while (size - done >= 24 + 4) {
    encode_block(in + done, out);
    done += 24;
    out += 32;
  }
  return done;
}

}  // namespace tavrel::datauri

#endif
