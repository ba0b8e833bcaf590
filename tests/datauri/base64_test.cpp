#include "datauri/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::datauri {
namespace {

// A plain bit-by-bit encoder to hold the fast ones against.
std::string reference_base64(std::string_view bytes) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char b : bytes) {
    bits = (bits << 8) | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kAlphabet[(bits >> count) & 0x3f];
    }
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3f];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

struct Encoder {
  const char* name;
  Base64Encoder encoder;
};

// The encoders this processor runs; the scalar one is always among them.
std::vector<Encoder> available_encoders() {
  std::vector<Encoder> encoders;
  for (Encoder e :
       {Encoder{"scalar", Base64Encoder::Scalar}, Encoder{"AVX2", Base64Encoder::Avx2}}) {
    if (base64_encoder_available(e.encoder)) encoders.push_back(e);
  }
  return encoders;
}

std::string encode_with(Base64Encoder encoder, std::string_view bytes) {
  std::string out(base64_encoded_size(bytes.size()), '\0');
  base64_encode_into(bytes, out.data(), encoder);
  return out;
}

TEST(Base64Encode, MatchesTheTestVectorsOfRfc4648) {
  struct Case {
    std::string_view input, want;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(base64_encode(c.input), c.want);
  }
}

TEST(Base64Encode, EveryEncoderEncodesEveryByteValueInEveryPosition) {
  // Each byte value in each of the three positions of a group and in each of
  // the eight groups of a vector block, repeated past several blocks.
  std::string all;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  }
  for (const Encoder& e : available_encoders()) {
    SCOPED_TRACE(e.name);
    for (int shift = 0; shift < 24; ++shift) {
      SCOPED_TRACE(shift);
      const std::string shifted = std::string(shift, 'x') + all;
      EXPECT_EQ(encode_with(e.encoder, shifted), reference_base64(shifted));
    }
  }
}

TEST(Base64Encode, EveryEncoderMatchesTheReferenceAtEveryLengthAndAlignment) {
  // Past four vector blocks (96 bytes a step) and around each block's end;
  // the input starts at each offset of a cache line, so that no alignment is
  // assumed.
  std::string bytes(300 + 64, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xff);
  for (const Encoder& e : available_encoders()) {
    SCOPED_TRACE(e.name);
    for (std::size_t offset = 0; offset < 64; offset += 7) {
      for (std::size_t n = 0; n <= 300; ++n) {
        SCOPED_TRACE(::testing::Message() << "offset " << offset << ", length " << n);
        const std::string_view input(bytes.data() + offset, n);
        // A marker after the text catches a write past its end.
        std::string out(base64_encoded_size(n) + 1, '#');
        base64_encode_into(input, out.data(), e.encoder);
        ASSERT_EQ(out.back(), '#');
        out.pop_back();
        ASSERT_EQ(out, reference_base64(input));
      }
    }
  }
}

TEST(Base64Encode, TheVectorEncoderRunsWhereverTheProcessorHasAvx2) {
  // Otherwise a machine with AVX2 that fell back to the scalar encoder would
  // pass every other test, only slower.
  EXPECT_TRUE(base64_encoder_available(Base64Encoder::Scalar));
#if defined(__x86_64__) && !defined(_WIN32)
  EXPECT_EQ(base64_encoder_available(Base64Encoder::Avx2), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(base64_encoder_available(Base64Encoder::Avx2));
#endif
}

}  // namespace
}  // namespace tavrel::datauri
