/*
 * Fills the buffer from getrandom, looping because a call may return fewer bytes than asked for or
 * be interrupted by a signal.
 */
#include <sys/random.h>

#include <cerrno>

#include "base/internal_error.h"
#include "platform/random.h"

namespace tavrel::platform {

void random_bytes(std::span<unsigned char> out) {
  while (!out.empty()) {
    const ssize_t n = ::getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      internal_error("the system's random generator failed");
    }
    out = out.subspan(static_cast<std::size_t>(n));
  }
}

}  // namespace tavrel::platform
