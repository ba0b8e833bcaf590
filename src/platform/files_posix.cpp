#include <fcntl.h>
#include <fmt/format.h>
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

Result<InputFile> InputFile::open(const Path& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, maybe for ever.
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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

Result<std::size_t> InputFile::read_at(std::uint64_t offset, std::span<char> buffer) {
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

Result<std::uint64_t> InputFile::size() {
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

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  std::swap(fd_, other.fd_);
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
      return fail(os_error(errno));
    }
    if (n == 0) return fail("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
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
