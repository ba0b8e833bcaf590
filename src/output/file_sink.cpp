#include "output/file_sink.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace tavrel::output {

FileSink::FileSink(platform::OutputFile& file) : file_(file) {
  for (Buffer& buffer : buffers_) {
    buffer.bytes = std::make_unique_for_overwrite<char[]>(kBufferSize);
    free_.push_back(&buffer);
  }
  filling_ = free_.front();
  free_.pop_front();
  try {
    writer_ = std::thread([this] { write_all(); });
  } catch (const std::system_error&) {
    // No thread to spare: hand_over writes each buffer itself.
  }
}

FileSink::~FileSink() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void FileSink::write_all() {
  std::uint64_t written = 0;
  std::uint64_t writeback_from = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !full_.empty(); });
    if (full_.empty()) return;
    Buffer* buffer = full_.front();
    full_.pop_front();
    writing_ = true;
    const bool failed = error_.has_value();
    lock.unlock();
    Status done;
    if (!failed) done = file_.write_all(std::string_view(buffer->bytes.get(), buffer->used));
    if (!failed && done) {
      written += buffer->used;
      if (written - writeback_from >= kWritebackEvery) {
        file_.start_writeback(writeback_from, written - writeback_from);
        writeback_from = written;
      }
    }
    buffer->used = 0;
    lock.lock();
    if (!done && !error_) error_ = std::move(done.error());
    writing_ = false;
    free_.push_back(buffer);
    changed_.notify_all();
  }
}

void FileSink::hand_over() {
  if (filling_->used == 0) return;
  if (!writer_.joinable()) {
    if (!error_) {
      if (Status done = file_.write_all(std::string_view(filling_->bytes.get(), filling_->used));
          !done)
        error_ = std::move(done.error());
    }
    filling_->used = 0;
    return;
  }
  std::unique_lock lock(mutex_);
  full_.push_back(filling_);
  changed_.notify_all();
  changed_.wait(lock, [&] { return !free_.empty(); });
  filling_ = free_.front();
  free_.pop_front();
}

void FileSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (filling_->used == kBufferSize) hand_over();
    const std::size_t n = std::min(bytes.size(), kBufferSize - filling_->used);
    std::memcpy(filling_->bytes.get() + filling_->used, bytes.data(), n);
    filling_->used += n;
    bytes.remove_prefix(n);
  }
}

char* FileSink::space(std::size_t size) {
  if (size > kBufferSize - filling_->used) hand_over();
  return filling_->bytes.get() + filling_->used;
}

void FileSink::commit(std::size_t filled) { filling_->used += filled; }

Status FileSink::finish() {
  hand_over();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !writer_.joinable() || (full_.empty() && !writing_); });
  if (error_) return fail(std::move(*std::exchange(error_, std::nullopt)));
  return {};
}

}  // namespace tavrel::output
