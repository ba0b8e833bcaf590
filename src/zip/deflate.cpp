#include "zip/deflate.h"

#include <libdeflate.h>

#include <memory>
#include <new>

namespace tavrel::zip {
namespace {

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A decompressor holds no state between streams, but one is not to be used
// by two threads at once: one per thread, made at its first stream.
libdeflate_decompressor& thread_decompressor() {
  thread_local const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();
  return *decompressor;
}

}  // namespace

Inflated inflate(std::span<const char> in, std::span<char> out) {
  std::size_t size = 0;
  switch (libdeflate_deflate_decompress(&thread_decompressor(), in.data(), in.size(), out.data(),
                                        out.size(), &size)) {
    case LIBDEFLATE_SUCCESS:
      return {Inflated::Outcome::Complete, size};
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return {Inflated::Outcome::OutputFull};
    default:
      return {Inflated::Outcome::Invalid};
  }
}

std::uint32_t crc32(std::uint32_t crc, std::span<const char> bytes) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace tavrel::zip
