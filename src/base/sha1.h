// SHA-1 (FIPS 180-4), for the one key an EPUB derives with it: the IDPF font
// obfuscation XORs a font's first bytes with the digest of the book's
// identifier. It hides nothing; a digest of our own spares the program a
// cryptography library for twenty bytes.
//
//   const Sha1Digest key = sha1("urn:uuid:0a1b...");
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrel {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(std::string_view bytes);

}  // namespace tavrel
