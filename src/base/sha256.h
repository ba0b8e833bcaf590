// SHA-256 (FIPS 180-4), for the hashes by which the page's security policy
// allows the program's own scripts, and for the key of the reading layer
// that names a book that says nothing of itself. Small texts only, hashed
// whole.
//
//   const Sha256Digest digest = sha256("abc");  // ba7816bf 8f01cfea ...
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
