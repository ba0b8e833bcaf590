// Arbitrary bytes through every Base64 encoder this processor runs: each
// writes exactly the scalar encoder's text, and nothing past its end. The
// first byte of the input picks where in a cache line the bytes start, so
// that unaligned loads are reached as well.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "datauri/base64.h"

using namespace tavrel;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t offset = data[0] % 64;
  std::string shifted(offset, '\0');
  shifted.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view bytes = std::string_view(shifted).substr(offset);

  const std::size_t length = datauri::base64_encoded_size(bytes.size());
  std::string want(length, '\0');
  datauri::base64_encode_into(bytes, want.data(), datauri::Base64Encoder::Scalar);
  for (datauri::Base64Encoder encoder : {datauri::Base64Encoder::Avx2}) {
    if (!datauri::base64_encoder_available(encoder)) continue;
    // One byte more than the text, so that a write past its end shows.
    std::string got(length + 1, '#');
    datauri::base64_encode_into(bytes, got.data(), encoder);
    require(got.back() == '#');
    got.pop_back();
    require(got == want);
  }
  std::string chosen(length, '\0');
  datauri::base64_encode_into(bytes, chosen.data());
  require(chosen == want);
  return 0;
}
