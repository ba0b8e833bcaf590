// A view of a file mapping. Windows cannot remove a mapped file, so a
// temporary one is opened to be deleted when its last handle closes, which
// the mapping holds until the view goes. Pages are let go by VirtualUnlock,
// which takes pages that were never locked out of the working set (the
// call then reports ERROR_NOT_LOCKED, which is what it is meant to do here).
#include <windows.h>

#include "platform/handle_windows.h"
#include "platform/last_error_windows.h"
#include "platform/mapped_file.h"

namespace tavrel::platform {
namespace {

std::size_t page_size() {
  static const std::size_t size = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
  }();
  return size;
}

}  // namespace

Result<MappedFile> MappedFile::open(const Path& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  return map(file);
}

Result<MappedFile> MappedFile::open_temporary(const Path& path) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  return map(file);
}

Result<MappedFile> MappedFile::map(void* handle) {
  const HANDLE file = handle;
  MappedFile mapped(nullptr, 0, file);
  if (::GetFileType(file) != FILE_TYPE_DISK) return fail(os_error(ERROR_INVALID_FUNCTION));
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file, &size)) return last_error();
  if (size.QuadPart == 0) return mapped;
  if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX)
    return fail(os_error(ERROR_NOT_ENOUGH_MEMORY));
  const HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return last_error();
  const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  const DWORD error = ::GetLastError();
  // The view keeps the mapping alive.
  ::CloseHandle(mapping);
  if (view == nullptr) return fail(os_error(static_cast<int>(error)));
  mapped.data_ = static_cast<const char*>(view);
  mapped.size_ = static_cast<std::size_t>(size.QuadPart);
  return mapped;
}

void MappedFile::unmap() {
  if (data_ != nullptr) ::UnmapViewOfFile(data_);
  // Last, so that a file to be deleted on close is no longer mapped.
  if (handle_ != nullptr) ::CloseHandle(handle_);
  data_ = nullptr;
  size_ = 0;
  handle_ = nullptr;
}

void MappedFile::release(std::size_t from, std::size_t to) const {
  const std::size_t page = page_size();
  const std::size_t begin = from / page * page;
  const std::size_t end = to >= size_ ? (size_ + page - 1) / page * page : to / page * page;
  if (end <= begin) return;
  (void)::VirtualUnlock(const_cast<char*>(data_) + begin, end - begin);
}

}  // namespace tavrel::platform
