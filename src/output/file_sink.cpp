#include "output/file_sink.h"

#include <algorithm>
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
  used_ = 0;
}

void FileSink::write(std::string_view bytes) {
  if (bytes.size() <= kBufferSize - used_) {
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  flush();
  if (bytes.size() >= kBufferSize) return write_through(bytes);
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

char* FileSink::space(std::size_t size) {
  if (size > kBufferSize - used_) flush();
  return buffer_.get() + used_;
}

void FileSink::commit(std::size_t filled) { used_ += filled; }

Status FileSink::finish() {
  flush();
  if (error_) return fail(std::move(*error_));
  return {};
}

void PrefixDroppingSink::write(std::string_view bytes) {
  const std::size_t dropped = std::min(left_, bytes.size());
  left_ -= dropped;
  bytes.remove_prefix(dropped);
  if (!bytes.empty()) next_.write(bytes);
}

char* PrefixDroppingSink::space(std::size_t size) {
  space_ = next_.space(size);
  return space_;
}

void PrefixDroppingSink::commit(std::size_t filled) {
  const std::size_t dropped = std::min(left_, filled);
  if (dropped > 0) {
    left_ -= dropped;
    std::memmove(space_, space_ + dropped, filled - dropped);
  }
  next_.commit(filled - dropped);
}

}  // namespace tavrel::output
