/*
 * Passes bytes from the producer through a ring of buffers to one writer thread, or writes them
 * directly when no thread could start. The mutex guards the queue's state and the error; a
 * buffer's content belongs to one side at a time and is touched without it. The last, partly
 * filled buffer goes out only through finish, which must therefore come before destruction.
 */
#include "output/file_sink.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace tavrel::output {

FileSink::FileSink(platform::OutputFile& file) : file_(file) {
  for (Buffer& buffer : buffers_)
    buffer.bytes = std::make_unique_for_overwrite<char[]>(kBufferSize);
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
    changed_.wait(lock, [&] { return closing_ || queued_ > 0; });
    // Closing ends the loop only once the queue is empty, so buffers already handed over are still
    // dealt with.
    if (queued_ == 0) return;
    Buffer& buffer = buffers_[next_];
    // After an error, buffers still leave the queue, unwritten; otherwise the producer would wait
    // in hand_over forever.
    const bool failed = error_.has_value();
    lock.unlock();
    Status done;
    if (!failed) done = file_.write_all(std::string_view(buffer.bytes.get(), buffer.used));
    if (!failed && done) {
      written += buffer.used;
      // With full buffers of 1 MiB, this holds at every eighth one.
      if (written - writeback_from >= kWritebackEvery) {
        file_.start_writeback(writeback_from, written - writeback_from);
        writeback_from = written;
      }
    }
    // Reset before queued_ drops, because the producer may fill this buffer once it counts as
    // free.
    buffer.used = 0;
    lock.lock();
    if (!done && !error_) error_ = std::move(done.error());
    next_ = (next_ + 1) % kBuffers;
    --queued_;
    changed_.notify_all();
  }
}

void FileSink::hand_over() {
  Buffer& filled = buffers_[filling_];
  if (filled.used == 0) return;
  if (!writer_.joinable()) {
    if (!error_) {
      if (Status done = file_.write_all(std::string_view(filled.bytes.get(), filled.used)); !done)
        error_ = std::move(done.error());
    }
    filled.used = 0;
    return;
  }
  std::unique_lock lock(mutex_);
  ++queued_;
  changed_.notify_all();
  filling_ = (filling_ + 1) % kBuffers;
  // The one after the queued ones is free once fewer than all are queued.
  changed_.wait(lock, [&] { return queued_ < kBuffers; });
}

void FileSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (buffers_[filling_].used == kBufferSize) hand_over();
    Buffer& buffer = buffers_[filling_];
    const std::size_t n = std::min(bytes.size(), kBufferSize - buffer.used);
    std::memcpy(buffer.bytes.get() + buffer.used, bytes.data(), n);
    buffer.used += n;
    bytes.remove_prefix(n);
  }
}

// A buffer without room for size bytes goes out short, so the space is contiguous; size must not
// exceed kBufferSize.
char* FileSink::space(std::size_t size) {
  if (size > kBufferSize - buffers_[filling_].used) hand_over();
  Buffer& buffer = buffers_[filling_];
  return buffer.bytes.get() + buffer.used;
}

void FileSink::commit(std::size_t filled) { buffers_[filling_].used += filled; }

Status FileSink::finish() {
  hand_over();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !writer_.joinable() || queued_ == 0; });
  if (error_) return fail(std::move(*std::exchange(error_, std::nullopt)));
  return {};
}

}  // namespace tavrel::output
