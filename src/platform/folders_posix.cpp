/*
 * Opens, lists, creates and removes folders through POSIX calls. A Folder owns one directory
 * descriptor from open or open_subfolder until its destructor; listing, kind lookups and reads of
 * a file's start resolve names against that descriptor and not the stored path, so they keep
 * reaching the same folder even if it is renamed meanwhile. The free functions take whole paths
 * and keep no state. Failures come back as errno values wrapped by os_error, picked up before
 * another call can overwrite them.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/folders.h"
#include "platform/real_path.h"
#include "platform/tree_removal_posix.h"

namespace tavrel::platform {
namespace {

FileKind kind_of_mode(mode_t mode) {
  return S_ISREG(mode) ? FileKind::Regular : S_ISDIR(mode) ? FileKind::Directory : FileKind::Other;
}

}  // namespace

Result<Folder> Folder::open(const Path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  return Folder(path, fd);
}

// A moved-from Folder holds -1 and closes nothing; 0 is a valid descriptor, hence the >=.
Folder::~Folder() {
  if (handle_ >= 0) ::close(handle_);
}

Result<std::vector<FolderEntry>> Folder::entries() const {
  // A listing of its own, so that the folder's handle stays where it was.
  const int listing = ::openat(handle_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return fail(os_error(errno));
  // Once fdopendir succeeds, the stream owns `listing` and closedir closes it; when it fails, the
  // descriptor must still be closed by hand below.
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing), &::closedir);
  if (!folder) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(listing);
    return fail(os_error(error));
  }
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(os_error(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry found{.name = Path(std::string(name)), .hidden = name.starts_with('.')};
    struct stat link, target;
    if (::fstatat(handle_, entry->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone since it was listed: neither a book nor a folder.
    } else if (S_ISLNK(link.st_mode)) {
      // A link to a folder is not walked into: it could lead back up.
      found.link = true;
      // A dangling link keeps the kind None, but is still marked as a link.
      if (::fstatat(handle_, entry->d_name, &target, 0) == 0)
        found.kind = S_ISREG(target.st_mode) ? FileKind::Regular : FileKind::Other;
    } else {
      found.kind = kind_of_mode(link.st_mode);
    }
    // An entry whose fstatat failed is added too, with the kind None.
    entries.push_back(std::move(found));
  }
  return entries;
}

Result<Folder> Folder::open_subfolder(const Path& name) const {
  // O_NOFOLLOW makes the open fail when the last part of `name` is itself a link.
  const int fd = ::openat(handle_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  return Folder(path_ / name, fd);
}

FileKind Folder::kind_of(const Path& relative) const {
  struct stat st;
  if (::fstatat(handle_, relative.c_str(), &st, 0) != 0) return FileKind::None;
  return kind_of_mode(st.st_mode);
}

Result<std::size_t> Folder::read_start(const Path& name, std::span<char> buffer) const {
  // Not blocking on a FIFO that a name of a book's leads to.
  const int fd = ::openat(handle_, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  struct stat st;
  std::size_t filled = 0;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  } else {
    // One pread may return less than asked, so it repeats until the buffer is full or the file
    // ends: with a 512-byte buffer and a 100-byte file, it gets 100, then 0, and the result is
    // 100.
    while (filled < buffer.size()) {
      const ssize_t n =
          ::pread(fd, buffer.data() + filled, buffer.size() - filled, static_cast<off_t>(filled));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      filled += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (error != 0) return fail(os_error(error));
  return filled;
}

Status create_folders(const Path& path) {
  // A run of several books asks for each book's folder, mostly there already.
  struct stat there;
  if (::stat(path.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) return {};
  std::string so_far;
  const std::string& text = path.native();
  // Each prefix ending before a slash, then the whole path, is made in turn: "/a/b" gives ""
  // (skipped), "/a" and "/a/b". The loop runs to i == size so that the last part is included.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/') continue;
    so_far = text.substr(0, i);
    if (so_far.empty() || so_far == "." || so_far == "..") continue;
    if (::mkdir(so_far.c_str(), 0777) == 0 || errno == EEXIST) continue;
    return fail(os_error(errno));
  }
  struct stat st;
  // EEXIST above also covers a plain file of that name, so the result is checked to be a folder.
  if (::stat(path.c_str(), &st) != 0) return fail(os_error(errno));
  if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
  return {};
}

Result<std::int64_t> modification_time(const Path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(os_error(errno));
  // Widened before multiplying; 1.5 s after 1970 gives 1'500'000'000.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

Status remove_tree(const Path& path) {
  if (const int error = remove_tree_now(path.c_str()); error != 0) return fail(os_error(error));
  return {};
}

Result<Path> resolve_existing(const Path& path, bool& missing) {
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (resolved) return Path(resolved.get());
  // Set on failure only: ENOENT or ENOTDIR means that part of the path does not exist, while other
  // errors, such as a refused permission, leave it false.
  missing = errno == ENOENT || errno == ENOTDIR;
  return fail(os_error(errno));
}

}  // namespace tavrel::platform
