// The output file as a ByteSink: bytes gather in buffers of fixed size, and
// a thread of its own writes each full buffer to the file while the next one
// fills, so that producing the document (encoding, copying) and writing it
// (the system's copy into its cache, the device) go on at once; every few
// MiB it has the system start writing them to the device, so that the sync
// at the end finds little left. A document of any size passes through the
// same few buffers. The first write error is kept; what follows it is
// dropped.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "base/byte_sink.h"
#include "base/error.h"
#include "platform/files.h"

namespace tavrel::output {

class FileSink final : public ByteSink {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;
  // One filling, the others written or waiting: enough for the writer never
  // to wait on the producer while the device keeps up.
  static constexpr std::size_t kBuffers = 4;
  // How much is written between two starts of writeback.
  static constexpr std::uint64_t kWritebackEvery = std::uint64_t{8} << 20;

  // Keeps a reference to `file`, which must outlive it.
  explicit FileSink(platform::OutputFile& file);
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  // Waits for the writer (what it has not written is dropped) and ends it.
  ~FileSink() override;

  void write(std::string_view bytes) override;
  char* space(std::size_t size) override;
  void commit(std::size_t filled) override;

  // Writes what the buffers hold and returns the first error of any write,
  // unchanged.
  [[nodiscard]] Status finish();

 private:
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
  };

  // The filled buffer goes to the writer; the next one, once free, takes
  // its place.
  void hand_over();
  // The writer's thread. It allocates nothing on its way (but an error's
  // message): a thread's first allocation takes the allocator a region of
  // address space of its own, which a limit on it (ulimit -v) would miss.
  void write_all();

  platform::OutputFile& file_;
  // A ring: the writer writes the `queued_` buffers from `next_` on, in
  // order; the producer fills the one after them.
  std::array<Buffer, kBuffers> buffers_;
  std::size_t filling_ = 0;
  std::size_t next_ = 0;
  std::size_t queued_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closing_ = false;
  std::optional<Error> error_;
  std::thread writer_;
};

}  // namespace tavrel::output
