#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files.h"

namespace tavrel::platform {

Error os_error(int error_number) {
  return Error(fmt::format("{} (os error {})", std::strerror(error_number), error_number));
}

bool exists(const Path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool name_taken(const Path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

Error name_taken_error() { return os_error(EEXIST); }

bool same_file(const Path& a, const Path& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

Result<FileStatus> file_status(const Path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileStatus{};
    return fail(os_error(errno));
  }
  FileStatus status;
  status.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                : S_ISDIR(st.st_mode) ? FileKind::Directory
                                      : FileKind::Other;
  status.permissions = st.st_mode & 0777;
  status.owner = st.st_uid;
  status.group = st.st_gid;
  status.links = st.st_nlink;
  if (status.kind == FileKind::Regular) status.size = static_cast<std::uint64_t>(st.st_size);
  return status;
}

bool may_replace(const Path& path) {
  const Path parent = path.parent_path();
  const char* directory = parent.empty() ? "." : parent.c_str();
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 &&
         ::faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) == 0;
}

Result<Path> resolve_links(const Path& path) {
  // The system's own limit on links followed in one lookup (Linux: 40).
  constexpr int kMaxLinks = 40;
  Path current = path;
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return fail(os_error(errno));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
      const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
      if (n < 0) return fail(os_error(errno));
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      // The target may be cut short (the link changed, or its size is not
      // reported): read it again with more room.
      target.resize(target.size() * 2);
    }
    const Path next(target);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return fail(os_error(ELOOP));
}
namespace {

// What a file that is not a regular one is, for the refusal.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "neither file nor directory";
}

}  // namespace

Result<InputFile> InputFile::open_as(const Path& path, bool writable) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, maybe for ever.
  int fd;
  do fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(os_error(errno));
  InputFile file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(os_error(errno));
  if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
  if (!S_ISREG(st.st_mode))
    return fail(fmt::format("not a regular file ({})", kind_of(st.st_mode)));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(os_error(errno));
  return file;
}

Result<InputFile> InputFile::open(const Path& path) { return open_as(path, false); }

Result<InputFile> InputFile::open_to_discard(const Path& path) { return open_as(path, true); }

InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
InputFile& InputFile::operator=(InputFile&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}
InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> InputFile::read_some(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(os_error(errno));
  }
}

Result<std::size_t> InputFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n =
        ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void InputFile::discard(std::uint64_t offset, std::uint64_t length) const {
#ifdef FALLOC_FL_PUNCH_HOLE
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t from = (offset + page - 1) / page * page;
  const std::uint64_t to = (offset + length) / page * page;
  if (to <= from) return;
  // A read-only descriptor refuses (EBADF), and so does a file system that
  // cannot punch holes: the bytes stay, which is all discard promises then.
  int done;
  do
    done = ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                       static_cast<off_t>(to - from));
  while (done != 0 && errno == EINTR);
#else
  (void)offset;
  (void)length;
#endif
}

Result<std::uint64_t> InputFile::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return fail(os_error(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {

int open_for_writing(const Path& path, int flags) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

Result<OutputFile> OutputFile::create_or_truncate(const Path& path) {
  const int fd = open_for_writing(path, O_TRUNC);
  if (fd < 0) return fail(os_error(errno));
  return OutputFile(fd);
}

Result<std::optional<OutputFile>> OutputFile::create_new(const Path& path) {
  const int fd = open_for_writing(path, O_EXCL);
  if (fd < 0 && errno == EEXIST) return std::optional<OutputFile>();
  if (fd < 0) return fail(os_error(errno));
  return std::optional<OutputFile>(OutputFile(fd));
}

Result<OutputFile> OutputFile::open_existing(const Path& path) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(os_error(errno));
  return OutputFile(fd);
}

Result<OutputFile> OutputFile::standard_output() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return fail(os_error(errno));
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
  if (fd_ >= 0) ::close(fd_);
}

Status OutputFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      reader_gone_ = errno == EPIPE;
      return fail(os_error(errno));
    }
    if (n == 0) return fail("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<bool> OutputFile::take_attributes_of(const FileStatus& status) {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return fail(os_error(errno));
  // Only a privileged process may give a file away; an owner may give it a
  // group of its own.
  if ((st.st_uid != status.owner || st.st_gid != status.group) &&
      ::fchown(fd_, status.owner, status.group) != 0)
    return false;
  if (::fchmod(fd_, static_cast<mode_t>(status.permissions)) != 0) return fail(os_error(errno));
  return true;
}

Status OutputFile::reserve(std::uint64_t size) {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return fail(os_error(errno));
  const auto length = static_cast<std::uint64_t>(st.st_size);
  if (size <= length) return {};
  // Only beyond the end: the blocks of the content are there already. The
  // file size limit is checked as the length grows, so it fails here too.
  int error;
  do error = ::posix_fallocate(fd_, st.st_size, static_cast<off_t>(size - length));
  while (error == EINTR);
  if (error == 0) return {};
  // Whatever part of the room was added goes again.
  (void)::ftruncate(fd_, st.st_size);
  return fail(os_error(error));
}

Status OutputFile::set_size(std::uint64_t size) {
  int result;
  do result = ::ftruncate(fd_, static_cast<off_t>(size));
  while (result != 0 && errno == EINTR);
  if (result != 0) return fail(os_error(errno));
  return {};
}

Status OutputFile::sync() {
  int result;
  do result = ::fsync(fd_);
  while (result != 0 && errno == EINTR);
  // EINVAL: a file that cannot be synchronised (nothing to wait for).
  if (result != 0 && errno != EINVAL) return fail(os_error(errno));
  return {};
}

void OutputFile::start_writeback(std::uint64_t offset, std::uint64_t length) {
#ifdef __linux__
  // A pipe or a device refuses it (ESPIPE, EINVAL), and that is all.
  (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
  (void)length;
#endif
}

Status OutputFile::close() {
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(os_error(errno));
  return {};
}

Status remove_file(const Path& path) {
  if (::unlink(path.c_str()) != 0) return fail(os_error(errno));
  return {};
}

std::optional<std::string> reserved_device_name(const Path&) { return std::nullopt; }

Result<bool> create_private_folder(const Path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) {
    if (errno == EEXIST) return false;
    return fail(os_error(errno));
  }
  // The umask may have taken more than the group's and others' bits.
  if (::chmod(path.c_str(), 0700) != 0) {
    const int error = errno;
    ::rmdir(path.c_str());
    return fail(os_error(error));
  }
  return true;
}

Status remove_folder(const Path& path) {
  if (::rmdir(path.c_str()) != 0) return fail(os_error(errno));
  return {};
}

Result<bool> replace_file(const Path& from, const Path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EBUSY || errno == EXDEV) return false;
  return fail(os_error(errno));
}

namespace {

// A new file at `to` with the content of `from`; false when the name is
// taken. What it created is removed again if the copy fails.
Result<bool> copy_to_new_file(const Path& from, const Path& to) {
  auto source = InputFile::open(from);
  if (!source) return fail(std::move(source.error()));
  auto status = file_status(from);
  if (!status) return fail(std::move(status.error()));
  auto created = OutputFile::create_new(to);
  if (!created) return fail(std::move(created.error()));
  if (!*created) return false;
  OutputFile& copy = **created;
  Status copied = [&]() -> Status {
    if (auto taken = copy.take_attributes_of(*status); !taken)
      return fail(std::move(taken.error()));
    char buffer[65536];
    for (;;) {
      auto n = source->read_some(buffer);
      if (!n) return fail(std::move(n.error()));
      if (*n == 0) break;
      if (auto written = copy.write_all({buffer, *n}); !written) return written;
    }
    if (auto synced = copy.sync(); !synced) return synced;
    return copy.close();
  }();
  if (!copied) {
    (void)::unlink(to.c_str());
    return fail(std::move(copied.error()));
  }
  return true;
}

// The last way of moving to a free name: a copy, and the old name gone.
Result<bool> copy_to_free_name(const Path& from, const Path& to) {
  auto copied = copy_to_new_file(from, to);
  if (copied && *copied) (void)::unlink(from.c_str());
  return copied;
}

}  // namespace

Status link_or_copy(const Path& from, const Path& to) {
  std::error_code error;
  const Path target = std::filesystem::absolute(from, error);
  if (!error && ::symlink(target.c_str(), to.c_str()) == 0) return {};
  if (!error && errno == EEXIST) return fail(os_error(EEXIST));
  auto copied = copy_to_new_file(from, to);
  if (!copied) return fail(std::move(copied.error()));
  if (!*copied) return fail(os_error(EEXIST));
  return {};
}

Result<bool> move_to_free_name(const Path& from, const Path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // EINVAL: the file system cannot rename without replacing.
  if (errno != EINVAL && errno != ENOSYS) return fail(os_error(errno));
  // A second name for the file, given only while the name is free.
  if (::link(from.c_str(), to.c_str()) == 0) {
    // The file is in place; a leftover second name would only be litter.
    (void)::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // EPERM: the file system has no hard links.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return fail(os_error(errno));
  return copy_to_free_name(from, to);
}

}  // namespace tavrel::platform
