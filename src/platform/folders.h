// The folders of a library of books: what one holds, and making one for
// outputs. The batch of books walks the folders it is given with these.
//
//   auto books = platform::Folder::open("Books");
//   for (const FolderEntry& e : *books->entries())
//     if (e.kind == FileKind::Directory) auto sub = books->open_subfolder(e.name);
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::platform {

struct FolderEntry {
  Path name;  // the name alone, in the system's form
  // Links followed: a link to a folder is Other, so that a walk never loops;
  // a link to a file is the file's kind. So is, on Windows, a junction or
  // any other reparse point that stands for another name; one that does not
  // (a file on demand of a cloud drive, a deduplicated folder) is what it
  // holds.
  FileKind kind = FileKind::None;
  bool hidden = false;  // a name starting with "." (and on Windows the attribute)
  bool link = false;    // a link (or a name-surrogate reparse point)
};

// A folder open for a walk. On POSIX it stays open, and its subfolders are
// opened relative to it, so that a walk reaches folders at any depth, past
// the longest path the system takes by name.
class Folder {
 public:
  [[nodiscard]] static Result<Folder> open(const Path& path);
  Folder(Folder&& other) noexcept
      : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}
  Folder& operator=(Folder&& other) noexcept {
    std::swap(path_, other.path_);
    std::swap(handle_, other.handle_);
    return *this;
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  const Path& path() const { return path_; }

  // The entries, "." and ".." left out, in no particular order.
  [[nodiscard]] Result<std::vector<FolderEntry>> entries() const;
  // The folder `name` inside this one; a link is not followed.
  [[nodiscard]] Result<Folder> open_subfolder(const Path& name) const;
  // What is at `relative` below this folder, links followed; None when
  // nothing is there or the question cannot be answered.
  FileKind kind_of(const Path& relative) const;
  // Reads the first bytes of the regular file `name` in this folder into
  // `buffer`; returns the count.
  [[nodiscard]] Result<std::size_t> read_start(const Path& name, std::span<char> buffer) const;

 private:
  Folder(Path path, int handle) : path_(std::move(path)), handle_(handle) {}
  Path path_;
  int handle_ = -1;  // the open folder on POSIX; unused on Windows
};

// The entries of the folder at `path` (Folder::open, then entries()).
[[nodiscard]] Result<std::vector<FolderEntry>> list_folder(const Path& path);

// Creates the folder at `path` and whatever folders it lies in, with the
// permissions any new folder gets; an existing folder is no error.
[[nodiscard]] Status create_folders(const Path& path);

// When the file at `path` (links followed) was last changed, as a count
// that only grows: nanoseconds since 1970 on POSIX, 100-nanosecond steps
// since 1601 on Windows. Only ever compared with another such count.
[[nodiscard]] Result<std::int64_t> modification_time(const Path& path);

// Removes the folder at `path` with everything in it; a link inside is
// removed, never followed. Nothing there is no error.
[[nodiscard]] Status remove_tree(const Path& path);

// The path with every link of its folders resolved and "." and ".."
// gone, as the system finds the file: of the folders that exist, the real
// path; the rest (which a run may create yet) appended as written.
[[nodiscard]] Result<Path> real_path(const Path& path);

}  // namespace tavrel::platform
