// What SHA-1 and SHA-256 share: the message fed to the compression in
// 64-byte blocks, padded at its end, and words read and written big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrel {

inline std::uint32_t big_endian_word(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

// Calls `compress` with each block of `bytes`, then with the one or two that
// hold the rest, a 1 bit, zeros and the length in bits.
template <typename Compress>
void for_each_padded_block(std::string_view bytes, Compress compress) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t whole = bytes.size() / 64 * 64;
  for (std::size_t at = 0; at < whole; at += 64) compress(data + at);
  std::array<std::uint8_t, 128> tail{};
  const std::size_t rest = bytes.size() - whole;
  for (std::size_t i = 0; i < rest; ++i) tail[i] = data[whole + i];
  tail[rest] = 0x80;
  const std::size_t tail_size = rest < 56 ? 64 : 128;
  const std::uint64_t bits = std::uint64_t{bytes.size()} * 8;
  for (std::size_t i = 0; i < 8; ++i)
    tail[tail_size - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  for (std::size_t at = 0; at < tail_size; at += 64) compress(tail.data() + at);
}

// The state words as the digest's bytes.
template <std::size_t Words>
std::array<std::uint8_t, 4 * Words> big_endian_bytes(
    const std::array<std::uint32_t, Words>& words) {
  std::array<std::uint8_t, 4 * Words> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (24 - 8 * (i % 4)));
  return bytes;
}

}  // namespace tavrel
