/*
 * Lists folders, creates them and reads change times through POSIX calls, with no state kept
 * between calls. Failures come back as errno values wrapped by os_error. Listing judges each name
 * by lstat and asks stat only about links, while creating works down the path one prefix at a
 * time.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/folders.h"

namespace tavrel::platform {

Result<std::vector<FolderEntry>> list_folder(const Path& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), &::closedir);
  if (!folder) return fail(os_error(errno));
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure, and only a failure sets errno.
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
    const Path full = path / found.name;
    if (::lstat(full.c_str(), &link) != 0) {
      // Gone since it was listed: neither a book nor a folder.
    } else if (S_ISLNK(link.st_mode)) {
      // A link to a folder is not walked into: it could lead back up.
      if (::stat(full.c_str(), &target) == 0)
        found.kind = S_ISREG(target.st_mode) ? FileKind::Regular : FileKind::Other;
    } else {
      found.kind = S_ISREG(link.st_mode)   ? FileKind::Regular
                   : S_ISDIR(link.st_mode) ? FileKind::Directory
                                           : FileKind::Other;
    }
    // A name whose lstat failed, or a link whose target cannot be reached, is still listed, with
    // kind None.
    entries.push_back(std::move(found));
  }
  return entries;
}

Status create_folders(const Path& path) {
  // A run of several books asks for each book's folder, mostly there already.
  struct stat there;
  if (::stat(path.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) return {};
  std::string so_far;
  const std::string& text = path.native();
  // Running one past the last character makes the whole path a prefix too: "a/b" gives "a" at 1
  // and "a/b" at 3.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/') continue;
    so_far = text.substr(0, i);
    if (so_far.empty() || so_far == "." || so_far == "..") continue;
    if (::mkdir(so_far.c_str(), 0777) == 0 || errno == EEXIST) continue;
    return fail(os_error(errno));
  }
  // mkdir reports EEXIST for a plain file as well, so the result is checked here.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(os_error(errno));
  if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
  return {};
}

Result<std::int64_t> modification_time(const Path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(os_error(errno));
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace tavrel::platform
