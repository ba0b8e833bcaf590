// What a thread last read of an archive file, kept so that the next read that
// falls inside it costs no system call: small members stored one after the
// other and read in that order (some skipped) come many to one read. Reads
// that go on through the file take more ahead each time (up to kMaxAhead); a
// read elsewhere takes only what it asks for. One window per thread, so that
// threads reading members at once share nothing.
//
//   ReadWindow& window = thread_read_window();
//   auto bytes = window.read(archive_id, file, file_size, offset, length);
//   ...
//   window.trim();  // once the member is read
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::zip {

class ReadWindow {
 public:
  static constexpr std::size_t kFirstAhead = 16 * 1024;
  static constexpr std::size_t kMaxAhead = 256 * 1024;
  // What the window keeps from one member to the next; more goes back.
  static constexpr std::size_t kKept = 8 << 20;

  // The bytes [offset, offset + length) of `file`, `file_size` bytes long,
  // or fewer where the file ends first. `archive` tells the files apart (no
  // two open archives share one). Valid until the next call.
  [[nodiscard]] Result<std::string_view> read(std::uint64_t archive,
                                              const platform::InputFile& file,
                                              std::uint64_t file_size, std::uint64_t offset,
                                              std::size_t length);

  // Gives back memory past kKept, with what it held.
  void trim();
  // Gives back all of it: for a thread that reads members for another, out
  // of the file's order, whose window would keep memory outside any budget.
  void release();

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::uint64_t archive_ = 0;  // 0: holds nothing
  std::uint64_t start_ = 0;
  std::size_t size_ = 0;
  std::size_t ahead_ = 0;
};

ReadWindow& thread_read_window();

// The thread's window for the reads of one member, trimmed once they are
// done, however they end.
class MemberWindow {
 public:
  MemberWindow() : window_(thread_read_window()) {}
  MemberWindow(const MemberWindow&) = delete;
  MemberWindow& operator=(const MemberWindow&) = delete;
  ~MemberWindow() { window_.trim(); }
  ReadWindow& get() { return window_; }

 private:
  ReadWindow& window_;
};

// A number for a newly opened archive, never given before in this process.
std::uint64_t new_archive_id();

}  // namespace tavrel::zip
