#include "zip/read_window.h"

#include <algorithm>
#include <atomic>

namespace tavrel::zip {

Result<std::string_view> ReadWindow::read(std::uint64_t archive, const platform::InputFile& file,
                                          std::uint64_t file_size, std::uint64_t offset,
                                          std::size_t length) {
  if (offset >= file_size) return std::string_view();
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, file_size - offset));
  const bool after = archive == archive_ && offset >= start_;
  if (after && offset - start_ <= size_ && length <= size_ - (offset - start_)) {
    return std::string_view(data_.get() + (offset - start_), length);
  }
  // Starting inside what the last read took or a little after it: the reads
  // go through the file in order, skipping a member here and there.
  const bool onward = after && offset - start_ <= size_ + kFirstAhead;
  ahead_ = onward ? std::clamp(2 * ahead_, kFirstAhead, kMaxAhead) : 0;
  const auto want =
      static_cast<std::size_t>(std::min<std::uint64_t>(length + ahead_, file_size - offset));
  if (want > capacity_) {
    data_.reset();
    archive_ = 0;
    data_ = std::make_unique_for_overwrite<char[]>(want);
    capacity_ = want;
  }
  archive_ = 0;
  auto got = file.read_at(offset, std::span(data_.get(), want));
  if (!got) return fail(std::move(got.error()));
  archive_ = archive;
  start_ = offset;
  size_ = *got;
  return std::string_view(data_.get(), std::min(length, size_));
}

void ReadWindow::trim() {
  if (capacity_ <= kKept) return;
  release();
}

void ReadWindow::release() {
  data_.reset();
  capacity_ = 0;
  archive_ = 0;
  size_ = 0;
}

ReadWindow& thread_read_window() {
  thread_local ReadWindow window;
  return window;
}

std::uint64_t new_archive_id() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace tavrel::zip
