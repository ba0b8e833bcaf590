// mmap, and madvise(MADV_DONTNEED) to let pages go: the mapping is private
// and never written, so a page let go is read again from the file (from the
// page cache, where it usually still is).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/mapped_file.h"
#include "platform/process_posix.h"

namespace tavrel::platform {
namespace {

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

Result<MappedFile> MappedFile::open(const Path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(os_error(errno));
  // The mapping keeps the file open.
  const Descriptor closed(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(os_error(EINVAL));
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) return MappedFile(nullptr, 0, nullptr);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return fail(os_error(errno));
  return MappedFile(static_cast<const char*>(data), size, nullptr);
}

Result<MappedFile> MappedFile::open_temporary(const Path& path) {
  auto mapped = open(path);
  if (!mapped) return mapped;
  if (::unlink(path.c_str()) != 0) return fail(os_error(errno));
  return mapped;
}

void MappedFile::unmap() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

void MappedFile::release(std::size_t from, std::size_t to) const {
  const std::size_t page = page_size();
  const std::size_t begin = from / page * page;
  // The last page, which the file may fill only in part, goes with the end.
  const std::size_t end = to >= size_ ? (size_ + page - 1) / page * page : to / page * page;
  if (end <= begin) return;
  // MADV_DONTNEED fails only for a range outside the mapping; the pages go
  // to save memory, not for what is read, so there is nothing to report.
  (void)::madvise(const_cast<char*>(data_) + begin, end - begin, MADV_DONTNEED);
}

}  // namespace tavrel::platform
