// SHA-256 (FIPS 180-4) of a byte string, for the hashes by which a page's
// security policy admits the program's own scripts, and for the key that
// names a book that says nothing of itself.
//
//   const Sha256Digest digest = sha256("abc");  // ba 78 16 bf ...
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string hex_text(const Sha256Digest& digest);

}  // namespace tavrel
