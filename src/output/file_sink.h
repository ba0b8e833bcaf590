// The output file as a ByteSink: bytes gather in one buffer of fixed size
// and go to the file when it is full, so that a document of any size passes
// through the same memory. A piece larger than the buffer goes straight
// through. The first write error is kept; what follows it is dropped.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "base/byte_sink.h"
#include "base/error.h"
#include "platform/files.h"

namespace tavrel::output {

class FileSink final : public ByteSink {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;

  // Keeps a reference to `file`, which must outlive it.
  explicit FileSink(platform::OutputFile& file);

  void write(std::string_view bytes) override;
  char* space(std::size_t size) override;
  void commit(std::size_t filled) override;

  // Writes what the buffer holds; the first error of any write, unchanged.
  [[nodiscard]] Status finish();

 private:
  void flush();
  void write_through(std::string_view bytes);

  platform::OutputFile& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::optional<Error> error_;
};

}  // namespace tavrel::output
