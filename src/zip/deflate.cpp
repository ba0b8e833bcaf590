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
  // One step of a stream: it stops where `out` is full, `in` ends or the
  // stream turns out to be invalid, and says how much it made by then.
  StreamInflater inflater;
  return inflater.inflate(in, out).written;
}

struct StreamInflater::Stream {
  z_stream z{};
};

StreamInflater::StreamInflater() : stream_(std::make_unique<Stream>()) {
  // Raw DEFLATE, as ZIP stores it: no zlib header, the largest window.
  if (inflateInit2(&stream_->z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

StreamInflater::~StreamInflater() { inflateEnd(&stream_->z); }

StreamInflater::Step StreamInflater::inflate(std::span<const char> in, std::span<char> out) {
  z_stream& z = stream_->z;
  const auto in_size = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT_MAX));
  const auto out_size = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT_MAX));
  // zlib reads its input through a pointer to non-const, but does not write it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = in_size;
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = out_size;
  const int status = ::inflate(&z, Z_NO_FLUSH);
  Step step{
      .state = Step::State::Going, .read = in_size - z.avail_in, .written = out_size - z.avail_out};
  if (status == Z_STREAM_END) step.state = Step::State::Ended;
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT) step.state = Step::State::Invalid;
  if (status == Z_MEM_ERROR) throw std::bad_alloc();
  return step;
}

std::uint32_t crc32(std::uint32_t crc, std::span<const char> bytes) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace tavrel::zip
