// Raw DEFLATE streams and CRC-32, as the ZIP reader needs them: a whole
// member at a time, into memory that the caller holds, only its start (the
// first tag of a page), or piece by piece (a member too large to hold).
// libdeflate, and zlib for what libdeflate cannot stop in the middle of,
// stay inside this module. The functions may run on several threads at once.
//
//   Inflated result = zip::inflate(compressed, out);
//   if (result.outcome == Inflated::Outcome::Complete) use(out.first(result.size));
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// One DEFLATE stream inflated as its compressed data comes, into memory that
// the caller gives each time (zlib: three times slower than libdeflate, but
// it holds no more than the pieces and its 32 KiB window).
//
//   StreamInflater inflater;
//   auto step = inflater.inflate(in, out);  // until step.state is not Going
class StreamInflater {
 public:
  StreamInflater();
  ~StreamInflater();
  StreamInflater(const StreamInflater&) = delete;
  StreamInflater& operator=(const StreamInflater&) = delete;

  struct Step {
    enum class State {
      Going,    // more input or more room is needed
      Ended,    // the stream ended; input after its end is left alone
      Invalid,  // not a DEFLATE stream
    };
    State state = State::Going;
    std::size_t read = 0;     // of `in`
    std::size_t written = 0;  // into `out`
  };
  // Inflates as much of `in` into `out` as either allows.
  Step inflate(std::span<const char> in, std::span<char> out);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

// The CRC-32 of ZIP (and of gzip and PNG), continued from `crc` over `bytes`.
std::uint32_t crc32(std::uint32_t crc, std::span<const char> bytes);

}  // namespace tavrel::zip
