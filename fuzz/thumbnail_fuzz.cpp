// Arbitrary bytes as a book's cover: a thumbnail is made or not, never a
// crash, and one that is made is a JPEG.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "image/thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto small = tavrel::image::thumbnail(bytes, 160, 240)) {
    if (!small->starts_with("\xFF\xD8\xFF")) std::abort();
  }
  return 0;
}
