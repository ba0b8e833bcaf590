// Raw DEFLATE streams and CRC-32, as the ZIP reader needs them: a whole
// member at a time, into memory that the caller holds, or only its start
// (the first tag of a page). libdeflate, and zlib for the start alone, which
// libdeflate cannot stop at, stay inside this module. The functions may run
// on several threads at once.
//
//   Inflated result = zip::inflate(compressed, out);
//   if (result.outcome == Inflated::Outcome::Complete) use(out.first(result.size));
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrel::zip {

struct Inflated {
  enum class Outcome {
    Complete,    // the stream ended after `size` bytes
    OutputFull,  // the stream goes on past the end of the output
    Invalid,     // not a DEFLATE stream, or one cut short
  };
  Outcome outcome;
  std::size_t size = 0;  // of Complete
};

// Inflates the stream at the start of `in` into `out`; bytes after the end of
// the stream are left alone. On any outcome but Complete the content of `out`
// is undefined.
Inflated inflate(std::span<const char> in, std::span<char> out);

// The first bytes of the stream at the start of `in`, inflated into `out`
// until `out` is full, the stream ends, `in` ends or the stream turns out
// to be invalid: how many bytes of `out` hold the stream's start.
std::size_t inflate_start(std::span<const char> in, std::span<char> out);

// The CRC-32 of ZIP (and of gzip and PNG), continued from `crc` over `bytes`.
std::uint32_t crc32(std::uint32_t crc, std::span<const char> bytes);

}  // namespace tavrel::zip
