/*
 * Gathers pieces in one buffer and hands them to the file in the order they came, keeping the
 * first error until finish reports it.
 */
#include "output/file_sink.h"

#include <cstring>
#include <utility>

namespace tavrel::output {

FileSink::FileSink(platform::OutputFile& file)
    : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

void FileSink::write_through(std::string_view bytes) {
  if (error_ || bytes.empty()) return;
  if (auto written = file_.write_all(bytes); !written) error_ = std::move(written.error());
}

void FileSink::flush() {
  write_through(std::string_view(buffer_.get(), used_));
  // Reset even after an error, so that later pieces still find room.
  used_ = 0;
}

void FileSink::write(std::string_view bytes) {
  if (bytes.size() <= kBufferSize - used_) {
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  flush();
  // The buffer is empty by now, so a piece written directly cannot overtake earlier bytes.
  if (bytes.size() >= kBufferSize) return write_through(bytes);
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

char* FileSink::space(std::size_t size) {
  // `size` must not exceed kBufferSize: flushing empties the buffer but does not enlarge it.
  if (size > kBufferSize - used_) flush();
  return buffer_.get() + used_;
}

void FileSink::commit(std::size_t filled) { used_ += filled; }

Status FileSink::finish() {
  flush();
  if (error_) return fail(std::move(*error_));
  return {};
}

}  // namespace tavrel::output
