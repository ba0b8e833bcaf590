// Standard Base64 (RFC 4648 section 4: padded, no line breaks), the text of
// every `data:` URI. It is encoded with AVX2 where the processor has it and
// with a scalar table elsewhere (chosen once, at the first call); both write
// the same text byte for byte.
//
//   std::string text = datauri::base64_encode(bytes);
//   datauri::base64_encode_into(bytes, out);  // out holds base64_encoded_size(bytes.size())
//   datauri::base64_encode_to(bytes, sink);   // in pieces, never held whole
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/byte_sink.h"

namespace tavrel::datauri {

// Length of the padded Base64 text of `byte_count` bytes: 4 * ceil(n / 3).
constexpr std::size_t base64_encoded_size(std::size_t byte_count) {
  return (byte_count + 2) / 3 * 4;
}

// Writes the Base64 text of `bytes` to `out`, which must hold
// base64_encoded_size(bytes.size()) characters.
void base64_encode_into(std::string_view bytes, char* out);

std::string base64_encode(std::string_view bytes);

// The same text, written into `out` piece by piece, so that it is never held
// whole.
void base64_encode_to(std::string_view bytes, ByteSink& out);

// The encoders that base64_encode_into chooses between, for the tests, the
// benchmark and the fuzz target that hold them to each other.
enum class Base64Encoder { Scalar, Avx2 };

// Whether this processor (and this build) can run `encoder`; Scalar always.
bool base64_encoder_available(Base64Encoder encoder);

// base64_encode_into with the given encoder, which must be available.
void base64_encode_into(std::string_view bytes, char* out, Base64Encoder encoder);

}  // namespace tavrel::datauri
