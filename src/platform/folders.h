// The folders of a library of books: what one holds, and making one for
// outputs. The batch of books walks the folders it is given with these.
//
//   auto entries = platform::list_folder("Books");
//   for (const FolderEntry& e : *entries) if (e.kind == FileKind::Directory) ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::platform {

struct FolderEntry {
  Path name;  // the name alone, in the system's form
  // Links followed: a link to a folder is Other, so that a walk never loops;
  // a link to a file is the file's kind.
  FileKind kind = FileKind::None;
  bool hidden = false;  // a name starting with "." (and on Windows the attribute)
};

// The entries of the folder at `path`, "." and ".." left out, in no
// particular order.
[[nodiscard]] Result<std::vector<FolderEntry>> list_folder(const Path& path);

// Creates the folder at `path` and whatever folders it lies in, with the
// permissions any new folder gets; an existing folder is no error.
[[nodiscard]] Status create_folders(const Path& path);

// When the file at `path` (links followed) was last changed, as a count
// that only grows: nanoseconds since 1970 on POSIX, 100-nanosecond steps
// since 1601 on Windows. Only ever compared with another such count.
[[nodiscard]] Result<std::int64_t> modification_time(const Path& path);

}  // namespace tavrel::platform
