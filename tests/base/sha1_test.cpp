/*
 * Hashes inputs of chosen lengths and compares the digests, written as lower-case hex, with known
 * values.
 */
#include "base/sha1.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

// Writes the high four bits of each byte first, so 0xda becomes "da".
std::string hex_of(const Sha1Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

TEST(Sha1, GivesTheDigestsOfTheStandardsExamples) {
  struct Case {
    std::string input;
    std::string_view want;
  };
  // Padding adds at least 9 bytes, one marker and eight of length, to blocks of 64. With 63 bytes
  // the marker fills the first block and the length needs a second; with 64 the padding has a
  // block to itself.
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      // 56 bytes: the length no longer fits the block, which takes a second.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
      {std::string(63, 'x'), "0ddc4e0cccd9a12850deb5abb0853a4425559fec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(hex_of(sha1(c.input)), c.want);
  }
}

}  // namespace
}  // namespace tavrel
