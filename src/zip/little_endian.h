// The little-endian integers of ZIP's records, read from bytes that the
// caller has checked hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrel::zip {

// The `width`-byte (at most 8) little-endian integer at `at` in `bytes`.
inline std::uint64_t little_endian(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace tavrel::zip
