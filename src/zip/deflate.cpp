#include "zip/deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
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

std::size_t inflate_start(std::span<const char> in, std::span<char> out) {
  z_stream stream{};
  // Raw DEFLATE, as ZIP stores it: no zlib header, the largest window.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  // NOTE: zlib's counts are unsigned int; a start is far smaller.
  const auto in_size = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT_MAX));
  const auto out_size = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT_MAX));
  // zlib reads its input through a pointer to non-const, but does not write it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = in_size;
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = out_size;
  (void)::inflate(&stream, Z_SYNC_FLUSH);
  const std::size_t produced = out_size - stream.avail_out;
  inflateEnd(&stream);
  return produced;
}

std::uint32_t crc32(std::uint32_t crc, std::span<const char> bytes) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace tavrel::zip
