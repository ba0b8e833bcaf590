// The names themselves, the same on every system.
#include <array>
#include <string_view>

#include "platform/random.h"

namespace tavrel::platform {

std::string random_name_symbols(std::size_t count) {
  constexpr std::string_view kSymbols =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(count);
  std::array<unsigned char, 64> bytes;
  while (out.size() < count) {
    random_bytes(bytes);
    for (const unsigned char b : bytes) {
      // A byte of 248 (4 × 62) or more is drawn again, so that the remainder
      // carries no bias.
      if (b >= 248) continue;
      out += kSymbols[b % kSymbols.size()];
      if (out.size() == count) break;
    }
  }
  return out;
}

}  // namespace tavrel::platform
