/*
 * Mounts a size-limited tmpfs over a scratch directory; the constructor records a failure in
 * problem_ instead of throwing, and the destructor unmounts only what was mounted.
 */
#include "support/small_tmpfs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrel::testing {

SmallTmpfs::SmallTmpfs(std::size_t bytes) {
  if (::geteuid() != 0) {
    problem_ = "mounting a tmpfs needs root";
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tavrel-test", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
      0) {
    problem_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallTmpfs::~SmallTmpfs() {
  // This runs before dir_ is destroyed, and a lazy detach works even while files are open.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

}  // namespace tavrel::testing
