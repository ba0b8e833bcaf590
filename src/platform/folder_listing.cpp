// Listing a folder by its path, the same on every system: it rests on
// Folder alone.
#include <utility>

#include "platform/folders.h"

namespace tavrel::platform {

Result<std::vector<FolderEntry>> list_folder(const Path& path) {
  auto folder = Folder::open(path);
  if (!folder) return fail(std::move(folder.error()));
  return folder->entries();
}

}  // namespace tavrel::platform
