// Files through the Windows API, held as C runtime descriptors (the type the
// shared header keeps) that own the handle. Every file is opened with
// sharing for deletion, so that the temporary HTMLZ can be removed while the
// archive is still open, as on POSIX.
#include <fcntl.h>
#include <fmt/format.h>
#include <io.h>
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <winioctl.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/handle_windows.h"
#include "platform/last_error_windows.h"
#include "platform/path_text.h"
#include "platform/wide_text_windows.h"

namespace tavrel::platform {
namespace {

constexpr DWORD kMaxChunk = 1u << 30;
// ERROR_DIRECTORY_NOT_SUPPORTED, which MinGW-w64's headers lack: "An
// operation is not supported on a directory."
constexpr int kErrorDirectoryNotSupported = 336;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A descriptor that owns `handle`, or -1 (with the handle closed).
int adopt(HANDLE handle, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

bool not_found(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Opens what `path` leads to, links followed (with `flags` holding
// FILE_FLAG_OPEN_REPARSE_POINT: the link itself), for `access`, sharing
// everything; directories too. Empty on failure, GetLastError() says why.
Handle open_any(const Path& path, DWORD access, DWORD flags = 0) {
  const HANDLE h = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// The identity of a file: the volume and the file's number on it. The
// 128-bit form where the file system has it (ReFS numbers do not fit in 64
// bits), else the 64-bit one.
struct FileIdentity {
  std::uint64_t volume = 0;
  unsigned char id[16] = {};
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(HANDLE h) {
  FileIdentity identity;
  FILE_ID_INFO info;
  if (::GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info)) {
    identity.volume = info.VolumeSerialNumber;
    static_assert(sizeof identity.id == sizeof info.FileId);
    std::memcpy(identity.id, &info.FileId, sizeof identity.id);
    return identity;
  }
  BY_HANDLE_FILE_INFORMATION basic;
  if (!::GetFileInformationByHandle(h, &basic)) return std::nullopt;
  identity.volume = basic.dwVolumeSerialNumber;
  const std::uint64_t index = (std::uint64_t{basic.nFileIndexHigh} << 32) | basic.nFileIndexLow;
  std::memcpy(identity.id, &index, sizeof index);
  return identity;
}

// The attributes a file keeps when it is truncated and a new file should
// take over; read-only never gets this far (such a file is not replaced).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

bool name_taken(const Path& path) {
  // The attributes are those of a link itself, so a dangling one counts.
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

Error name_taken_error() { return os_error(ERROR_FILE_EXISTS); }

bool same_file(const Path& a, const Path& b) {
  const Handle ha = open_any(a, 0);
  const Handle hb = open_any(b, 0);
  if (!ha || !hb) return false;
  const auto ia = identity_of(ha.get());
  const auto ib = identity_of(hb.get());
  return ia && ib && *ia == *ib;
}

Result<FileStatus> file_status(const Path& path) {
  const Handle h = open_any(path, 0);
  if (!h) {
    if (not_found(::GetLastError())) return FileStatus{};
    return last_error();
  }
  FileStatus status;
  // Devices (NUL, CON) and pipes are no files on a disk.
  if (::GetFileType(h.get()) != FILE_TYPE_DISK) {
    status.kind = FileKind::Other;
    return status;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h.get(), &info)) return last_error();
  status.kind =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
  // Windows has no permission bits: this holds the file attributes.
  status.permissions = info.dwFileAttributes;
  status.links = info.nNumberOfLinks;
  if (status.kind == FileKind::Regular)
    status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return status;
}

bool may_replace(const Path& path) {
  // Replacing takes writing and deleting the old file (a reader that does
  // not share deletion forbids the latter) and adding a file beside it. A
  // read-only file is not to be written, whoever may open it.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  if (!open_any(path, GENERIC_WRITE | DELETE)) return false;
  const Path parent = path.parent_path();
  return static_cast<bool>(open_any(parent.empty() ? Path(L".") : parent, FILE_ADD_FILE));
}

namespace {

// The target of the symbolic link at `path`, or nothing when no symbolic
// link is there (junctions lead to directories, which are never replaced).
std::optional<Path> symbolic_link_target(const Path& path) {
  const Handle h = open_any(path, 0, FILE_FLAG_OPEN_REPARSE_POINT);
  if (!h) return std::nullopt;
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!::DeviceIoControl(h.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &got, nullptr))
    return std::nullopt;
  // The head of a symbolic link's reparse data (REPARSE_DATA_BUFFER, which
  // only the driver kit declares), then its path texts.
  struct SymbolicLinkHeader {
    ULONG tag;
    USHORT data_length;
    USHORT reserved;
    USHORT substitute_offset;
    USHORT substitute_length;
    USHORT print_offset;
    USHORT print_length;
    ULONG flags;
  } link;
  if (got < sizeof link) return std::nullopt;
  std::memcpy(&link, buffer.data(), sizeof link);
  if (link.tag != IO_REPARSE_TAG_SYMLINK) return std::nullopt;
  const std::size_t start = sizeof link + link.substitute_offset;
  if (start + link.substitute_length > got) return std::nullopt;
  std::wstring target(link.substitute_length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buffer.data() + start, target.size() * sizeof(wchar_t));
  // SYMLINK_FLAG_RELATIVE
  if (link.flags & 1) return path.parent_path() / target;
  // "\??\C:\x" names the object-manager path; "\\?\C:\x" is its Win32 form.
  if (target.starts_with(L"\\??\\")) target[1] = L'\\';
  return Path(target);
}

}  // namespace

Result<Path> resolve_links(const Path& path) {
  // The system's own limit on reparse points in one lookup.
  constexpr int kMaxLinks = 63;
  Path current = path;
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    if (const Handle h = open_any(current, 0)) {
      // Where the system itself ends up: this follows every kind of link,
      // also those on the way and those that no reparse point describes
      // (Wine's view of Unix links). Not disk files keep their name.
      std::wstring final_path(MAX_PATH, L'\0');
      for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h.get(), final_path.data(),
                                                    static_cast<DWORD>(final_path.size()), 0);
        if (n == 0) return current;
        if (n < final_path.size()) {
          final_path.resize(n);
          return Path(final_path);
        }
        final_path.resize(n);
      }
    }
    const DWORD error = ::GetLastError();
    if (!not_found(error)) return fail(os_error(static_cast<int>(error)));
    // Nothing is at the end; a symbolic link that leads there is followed
    // by hand, so that replacing creates its target and the link stays.
    auto target = symbolic_link_target(current);
    if (!target) return current;
    current = std::move(*target);
  }
  return fail(os_error(ERROR_CANT_RESOLVE_FILENAME));
}

Result<InputFile> InputFile::open(const Path& path) {
  // With the backup flag a directory opens too, so that it is refused by its
  // kind below and not by the "access denied" that opening one for reading
  // gives. A named pipe, a console or another device opens without waiting.
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  Handle owned(h);
  const DWORD type = ::GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return last_error();
    return fail(fmt::format("not a regular file ({})", type == FILE_TYPE_PIPE ? "a pipe"
                                                       : type == FILE_TYPE_CHAR
                                                           ? "a character device"
                                                           : "of unknown type"));
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return last_error();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return fail(os_error(kErrorDirectoryNotSupported));
  const int fd = adopt(owned.release(), _O_RDONLY);
  if (fd < 0) return fail(os_error(ERROR_TOO_MANY_OPEN_FILES));
  return InputFile(fd);
}

// Windows frees a file's storage only in a sparse file (FSCTL_SET_ZERO_DATA),
// and the temporary archive lies on a disk there, not in memory: discard
// does nothing, and the file opens for reading alone.
Result<InputFile> InputFile::open_to_discard(const Path& path) { return open(path); }

void InputFile::discard(std::uint64_t offset, std::uint64_t length) const {
  (void)offset;
  (void)length;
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
Result<std::size_t> InputFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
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

Result<std::uint64_t> InputFile::size() const {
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
  // A device such as NUL has no length to cut.
  if (::GetFileType(h) == FILE_TYPE_DISK && !::SetEndOfFile(h)) {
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

Result<OutputFile> OutputFile::open_existing(const Path& path) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  const int fd = adopt(h, _O_WRONLY);
  if (fd < 0) return fail(os_error(ERROR_TOO_MANY_OPEN_FILES));
  return OutputFile(fd);
}

Result<OutputFile> OutputFile::standard_output() {
  HANDLE copy = nullptr;
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return fail(os_error(ERROR_INVALID_HANDLE));
  if (!::DuplicateHandle(::GetCurrentProcess(), out, ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return last_error();
  // A binary descriptor: no line feed becomes a carriage return and a line feed.
  const int fd = adopt(copy, _O_WRONLY);
  if (fd < 0) return last_error();
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), reader_gone_(other.reader_gone_) {}
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(reader_gone_, other.reader_gone_);
  return *this;
}
OutputFile::~OutputFile() {
  if (fd_ >= 0) ::_close(fd_);
}

Status OutputFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kMaxChunk));
    if (!::WriteFile(handle_of(fd_), bytes.data(), want, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      reader_gone_ = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
      return fail(os_error(static_cast<int>(error)));
    }
    if (n == 0) return fail("failed to write whole buffer");
    bytes.remove_prefix(n);
  }
  return {};
}

Result<bool> OutputFile::take_attributes_of(const FileStatus& status) {
  // The access rules and the owner are taken over by replace_file, which
  // knows both files.
  FILE_BASIC_INFO info{};
  const DWORD kept = status.permissions & kKeptAttributes;
  info.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(handle_of(fd_), FileBasicInfo, &info, sizeof info))
    return last_error();
  return true;
}

Status OutputFile::reserve(std::uint64_t size) {
  FILE_STANDARD_INFO standard;
  if (!::GetFileInformationByHandleEx(handle_of(fd_), FileStandardInfo, &standard, sizeof standard))
    return last_error();
  if (size <= static_cast<std::uint64_t>(standard.AllocationSize.QuadPart)) return {};
  // The clusters are taken without moving the end of the file; a full disk
  // or a quota refuses them.
  FILE_ALLOCATION_INFO allocation;
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(handle_of(fd_), FileAllocationInfo, &allocation,
                                    sizeof allocation))
    return last_error();
  return {};
}

Status OutputFile::set_size(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(handle_of(fd_), FileEndOfFileInfo, &end, sizeof end))
    return last_error();
  return {};
}

Status OutputFile::sync() {
  if (::FlushFileBuffers(handle_of(fd_))) return {};
  // A device such as NUL has nothing to flush.
  const DWORD error = ::GetLastError();
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_HANDLE) return {};
  return fail(os_error(static_cast<int>(error)));
}

// Windows writes the cache back on its own schedule; FlushFileBuffers would
// wait for it.
void OutputFile::start_writeback(std::uint64_t, std::uint64_t) {}

Status OutputFile::close() {
  const int fd = std::exchange(fd_, -1);
  // WriteFile has reported every error already; closing the handle of a
  // file (not flushed: the program never syncs) has none left to give.
  if (fd >= 0) ::_close(fd);
  return {};
}

// A virus scanner or an indexer that opens a fresh file without sharing its
// deletion holds it for a moment: a delete or a move that such a lock stops
// is tried again, with waits that double, about a second in all.
template <class Attempt>
bool retried_while_locked(Attempt attempt) {
  constexpr std::array<DWORD, 7> kWaitsMs = {10, 20, 40, 80, 160, 320, 370};
  for (const DWORD wait : kWaitsMs) {
    if (attempt()) return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
        error != ERROR_LOCK_VIOLATION)
      return false;
    ::Sleep(wait);
  }
  return attempt();
}

Status remove_file(const Path& path) {
  if (!retried_while_locked([&] { return ::DeleteFileW(path.c_str()) != 0; })) return last_error();
  return {};
}

std::optional<std::string> reserved_device_name(const Path& path) {
  // The name before its first dot, less trailing spaces (and dots): "aux",
  // "Com1.html" and "nul .txt" are all devices, in any folder.
  std::wstring name = path.filename().native();
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
  for (wchar_t& c : name)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  static const std::array<std::wstring_view, 4> kDevices = {L"CON", L"PRN", L"AUX", L"NUL"};
  for (const std::wstring_view device : kDevices)
    if (name == device) return to_utf8_lossy(name);
  // COM1 to COM9 and LPT1 to LPT9, and with the superscript digits 1 to 3.
  if (name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT"))) {
    const wchar_t digit = name[3];
    if ((digit >= L'1' && digit <= L'9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3)
      return to_utf8_lossy(name);
  }
  return std::nullopt;
}

Result<bool> create_private_folder(const Path& path) {
  if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
  const DWORD e = ::GetLastError();
  if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return false;
  return fail(os_error(static_cast<int>(e)));
}

Status remove_folder(const Path& path) {
  if (!::RemoveDirectoryW(path.c_str())) return last_error();
  return {};
}

namespace {

// The owner and the access rules of a file, as the system holds them.
struct Security {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  bool protected_dacl = false;
  std::unique_ptr<void, decltype(&::LocalFree)> descriptor{nullptr, &::LocalFree};
};

std::optional<Security> security_of(const Path& path) {
  Security security;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(
          path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          &security.owner, nullptr, &security.dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return std::nullopt;
  security.descriptor.reset(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (::GetSecurityDescriptorControl(descriptor, &control, &revision))
    security.protected_dacl = (control & SE_DACL_PROTECTED) != 0;
  return security;
}

bool same_acl(const ACL* a, const ACL* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->AceCount != b->AceCount) return false;
  for (DWORD i = 0; i < a->AceCount; ++i) {
    void* ace_a = nullptr;
    void* ace_b = nullptr;
    if (!::GetAce(const_cast<ACL*>(a), i, &ace_a) || !::GetAce(const_cast<ACL*>(b), i, &ace_b))
      return false;
    const auto size = static_cast<const ACE_HEADER*>(ace_a)->AceSize;
    if (size != static_cast<const ACE_HEADER*>(ace_b)->AceSize ||
        std::memcmp(ace_a, ace_b, size) != 0)
      return false;
  }
  return true;
}

// Gives `from` the access rules of `to` where they differ (rules set on the
// old file itself, not inherited from its directory). False when the two
// differ in what cannot be given: the owner, or rules the system refuses.
bool take_security_of(const Path& from, const Path& to) {
  const auto old_security = security_of(to);
  const auto new_security = security_of(from);
  if (!old_security || !new_security) return false;
  if (old_security->owner == nullptr || new_security->owner == nullptr ||
      !::EqualSid(old_security->owner, new_security->owner))
    return false;
  if (old_security->protected_dacl == new_security->protected_dacl &&
      same_acl(old_security->dacl, new_security->dacl))
    return true;
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (old_security->protected_dacl ? PROTECTED_DACL_SECURITY_INFORMATION
                                    : UNPROTECTED_DACL_SECURITY_INFORMATION);
  return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(from.c_str()), SE_FILE_OBJECT, what, nullptr,
                                 nullptr, old_security->dacl, nullptr) == ERROR_SUCCESS;
}

}  // namespace

Result<bool> replace_file(const Path& from, const Path& to) {
  // A replacement keeps the old file's owner and access rules, as truncating
  // it would; where it cannot, the caller writes in place.
  if (name_taken(to) && !take_security_of(from, to)) return false;
  if (retried_while_locked([&] {
        return ::MoveFileExW(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      }))
    return true;
  return last_error();
}

Result<bool> move_to_free_name(const Path& from, const Path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the file system refuses a taken name
  // in the same step as the rename.
  if (retried_while_locked(
          [&] { return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0; }))
    return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
  return fail(os_error(static_cast<int>(error)));
}

Status link_or_copy(const Path& from, const Path& to) {
  // A second name where both are on one volume; a copy elsewhere (making
  // a symbolic link takes a privilege).
  if (::CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return {};
  if (::CopyFileW(from.c_str(), to.c_str(), TRUE)) return {};
  return last_error();
}

}  // namespace tavrel::platform
