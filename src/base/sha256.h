// SHA-256 (FIPS 180-4), for the hashes by which the page's security policy
// allows the program's own scripts. Small texts only, hashed whole.
//
//   const Sha256Digest digest = sha256("abc");  // ba7816bf 8f01cfea ...
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrel {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

}  // namespace tavrel
