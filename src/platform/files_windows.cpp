// Files through the Windows API, held as C runtime descriptors (the type the
// shared header keeps) that own the handle. Every file is opened with
// sharing for deletion, so that the temporary HTMLZ can be removed while the
// archive is still open, as on POSIX.
#include <fcntl.h>
#include <fmt/format.h>
#include <io.h>
#include <windows.h>

#include <utility>

#include "platform/files.h"
#include "platform/wide_text_windows.h"

namespace tavrel::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kMaxChunk = 1u << 30;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A descriptor that owns `handle`, or -1 (with the handle closed).
int adopt(HANDLE handle, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

Failure last_error() { return fail(os_error(static_cast<int>(::GetLastError()))); }

}  // namespace

Error os_error(int error_number) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error_number), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  std::wstring text = n > 0 ? std::wstring(buffer, n) : L"Unknown error";
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return Error(fmt::format("{} (os error {})", to_utf8_lossy(text), error_number));
}

bool exists(const Path& path) {
  // Opening, not the attributes, follows a link to its target; no access is
  // asked for, and the backup flag admits directories.
  const HANDLE h = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return true;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

Result<InputFile> InputFile::open(const Path& path) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  // A directory cannot be opened so (access denied), as intended.
  if (h == INVALID_HANDLE_VALUE) return last_error();
  const int fd = adopt(h, _O_RDONLY);
  if (fd < 0) return fail(os_error(ERROR_TOO_MANY_OPEN_FILES));
  return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
InputFile& InputFile::operator=(InputFile&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}
InputFile::~InputFile() {
  if (fd_ >= 0) ::_close(fd_);
}

Result<std::size_t> InputFile::read_some(std::span<char> buffer) {
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kMaxChunk));
  if (!::ReadFile(handle_of(fd_), buffer.data(), want, &n, nullptr)) {
    if (::GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return last_error();
  }
  return static_cast<std::size_t>(n);
}

// The offset goes with each read; the handle's own position is not relied on.
Result<std::size_t> InputFile::read_at(std::uint64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, kMaxChunk));
    if (!::ReadFile(handle_of(fd_), buffer.data() + done, want, &n, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return last_error();
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

Result<std::uint64_t> InputFile::size() {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle_of(fd_), &size)) return last_error();
  return static_cast<std::uint64_t>(size.QuadPart);
}

Result<OutputFile> OutputFile::create_or_truncate(const Path& path) {
  // OPEN_ALWAYS and then truncating keeps an existing file's attributes, as
  // O_TRUNC does; CREATE_ALWAYS would refuse a hidden file.
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  if (!::SetEndOfFile(h)) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(h);
    return fail(os_error(static_cast<int>(e)));
  }
  const int fd = adopt(h, _O_WRONLY);
  if (fd < 0) return fail(os_error(ERROR_TOO_MANY_OPEN_FILES));
  return OutputFile(fd);
}

Result<std::optional<OutputFile>> OutputFile::create_new(const Path& path) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return std::optional<OutputFile>();
    return fail(os_error(static_cast<int>(e)));
  }
  const int fd = adopt(h, _O_WRONLY);
  if (fd < 0) return fail(os_error(ERROR_TOO_MANY_OPEN_FILES));
  return std::optional<OutputFile>(OutputFile(fd));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}
OutputFile::~OutputFile() {
  if (fd_ >= 0) ::_close(fd_);
}

Status OutputFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kMaxChunk));
    if (!::WriteFile(handle_of(fd_), bytes.data(), want, &n, nullptr)) return last_error();
    if (n == 0) return fail("failed to write whole buffer");
    bytes.remove_prefix(n);
  }
  return {};
}

Status OutputFile::close() {
  const int fd = std::exchange(fd_, -1);
  // WriteFile has reported every error already; closing the handle of a
  // file (not flushed: the program never syncs) has none left to give.
  if (fd >= 0) ::_close(fd);
  return {};
}

Status remove_file(const Path& path) {
  if (!::DeleteFileW(path.c_str())) return last_error();
  return {};
}

Result<std::string> read_whole_file(const Path& path) {
  auto file = InputFile::open(path);
  if (!file) return fail(std::move(file.error()));
  std::string content;
  char buffer[65536];
  for (;;) {
    auto n = file->read_some(buffer);
    if (!n) return fail(std::move(n.error()));
    if (*n == 0) break;
    content.append(buffer, *n);
  }
  return content;
}

}  // namespace tavrel::platform
