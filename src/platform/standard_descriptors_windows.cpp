// The C runtime's descriptors 0 to 2 matter here too: it hands a free one
// to the next file adopted with _open_osfhandle and, in a console program,
// makes that file the process's standard handle as well, which is what the
// console's writes go to.
#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "platform/standard_descriptors.h"

namespace tavrel::platform {

void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // -2: the runtime's mark of a descriptor that has no handle.
    const std::intptr_t handle = ::_get_osfhandle(fd);
    if (handle != -1 && handle != -2) continue;
    const int null = ::_open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (null < 0 || null == fd) continue;
    ::_dup2(null, fd);
    ::_close(null);
  }
}

}  // namespace tavrel::platform
