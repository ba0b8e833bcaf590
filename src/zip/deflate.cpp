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

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// libdeflate's default level: the size of zlib's, at several times its pace.
constexpr int kLevel = 6;

}  // namespace

std::string deflate(std::span<const char> in) {
  const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
      libdeflate_alloc_compressor(kLevel));
  if (!compressor) throw std::bad_alloc();
  std::string out(libdeflate_deflate_compress_bound(compressor.get(), in.size()), '\0');
  const std::size_t size =
      libdeflate_deflate_compress(compressor.get(), in.data(), in.size(), out.data(), out.size());
  out.resize(size);
  return out;
}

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
