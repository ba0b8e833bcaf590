// A whole text written with write() alone, which a signal handler may call:
// for the status line's erasure and the interruption's last word.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace tavrel::platform {

// Writes `text` to `fd`, continuing after partial writes; stops at the first
// failure, as nothing can be done about one here.
inline void write_now(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tavrel::platform
