// Reading a whole file, the same on every system: it rests on InputFile's
// reads alone.
#include <utility>

#include "platform/files.h"

namespace tavrel::platform {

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
