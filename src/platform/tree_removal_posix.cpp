#include "platform/tree_removal_posix.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace tavrel::platform {
namespace {

// What getdents64 fills in; the C library wraps it only from glibc 2.30 on,
// and its wrapper is not among the calls a signal handler may make.
struct LinuxDirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

constexpr std::size_t kListing = 2048;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

int remove_contents(int folder, int depth);

// Removes the entry `name` of `folder`: a file or a link at once, a folder
// after what it holds.
int remove_entry(int folder, const char* name, int depth) {
  if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT) return 0;
  if (errno != EISDIR && errno != EPERM) return errno;
  if (depth >= kDeepestTree) return ENAMETOOLONG;
  const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inner < 0) return errno;
  const int error = remove_contents(inner, depth + 1);
  ::close(inner);
  if (error != 0) return error;
  if (::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
  return errno;
}

// Every entry of the open `folder`. A listing may skip entries that are
// removed while it is read, so it is read again until it holds none.
int remove_contents(int folder, int depth) {
  alignas(LinuxDirent64) char listing[kListing];
  for (;;) {
    if (::lseek(folder, 0, SEEK_SET) < 0) return errno;
    bool removed_any = false;
    for (;;) {
      const long n = ::syscall(SYS_getdents64, folder, listing, sizeof listing);
      if (n < 0) return errno;
      if (n == 0) break;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(listing + at);
        at += entry->d_reclen;
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        if (const int error = remove_entry(folder, entry->d_name, depth); error != 0) return error;
        removed_any = true;
      }
    }
    if (!removed_any) return 0;
  }
}

}  // namespace

int remove_tree_now(const char* path) {
  const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    if (errno == ENOENT) return 0;
    if (errno != ENOTDIR && errno != ELOOP) return errno;
    return ::unlink(path) == 0 || errno == ENOENT ? 0 : errno;
  }
  const int error = remove_contents(folder, 1);
  ::close(folder);
  if (error != 0) return error;
  return ::rmdir(path) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace tavrel::platform
