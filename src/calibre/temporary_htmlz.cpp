/*
 * Holds the private folder and the file name of one conversion's HTMLZ, and clears them away when
 * their owner goes. create makes the folder and hands it, with its interrupt guard, to the
 * constructor, which adds the file's name and guard; companion and companion_folder record further
 * names for the destructor to remove. With keep set no guard is held, and an HTMLZ that exists is
 * left in place. Only an object whose owned_ is true cleans up, so a move passes that duty on.
 */
#include "calibre/temporary_htmlz.h"

#include <fmt/format.h>

#include <utility>

#include "base/path_quote.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/temp_dir.h"

namespace tavrel::calibre {

Result<TemporaryHtmlz> TemporaryHtmlz::create(bool keep) {
  auto temporary = platform::temp_directory();
  if (!temporary) return fail(std::move(temporary.error()));
  auto folder = platform::create_unique_folder(*temporary, "tavrel-");
  if (!folder) {
    return fail(
        std::move(folder.error()),
        fmt::format("failed to create a folder in the temporary directory {}", quoted(*temporary)));
  }
  // A kept file stays after an interruption too, and so does its folder.
  if (keep) folder->removed_on_interrupt.reset();
  return TemporaryHtmlz(std::move(folder->path), std::move(folder->removed_on_interrupt), keep);
}

// folder_ is declared before file_, so it is already filled when file_ is built from it; the
// parameter has been moved from by then.
TemporaryHtmlz::TemporaryHtmlz(std::filesystem::path folder,
                               std::unique_ptr<platform::RemoveOnInterrupt> folder_guard, bool keep)
    : folder_(std::move(folder)),
      file_(folder_ / "book.htmlz"),
      keep_(keep),
      folder_guard_(std::move(folder_guard)) {
  // Before Calibre can create it, so that no moment of its life is unguarded.
  if (!keep_) file_guard_ = std::make_unique<platform::RemoveOnInterrupt>(file_);
}

// create's temporary is moved into the Result and then destroyed. The exchange leaves it with
// owned_ false, so its destructor returns at once instead of deleting the folder that the new
// object now holds.
TemporaryHtmlz::TemporaryHtmlz(TemporaryHtmlz&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      keep_(other.keep_),
      owned_(std::exchange(other.owned_, false)),
      folder_guard_(std::move(other.folder_guard_)),
      file_guard_(std::move(other.file_guard_)),
      companions_(std::move(other.companions_)),
      companion_guards_(std::move(other.companion_guards_)),
      companion_folders_(std::move(other.companion_folders_)) {}

std::filesystem::path TemporaryHtmlz::companion(std::string_view name) {
  std::filesystem::path path = folder_ / std::filesystem::path(std::string(name));
  companions_.push_back(path);
  if (!keep_) companion_guards_.push_back(std::make_unique<platform::RemoveOnInterrupt>(path));
  return path;
}

Result<std::filesystem::path> TemporaryHtmlz::companion_folder(std::string_view name) {
  std::filesystem::path path = folder_ / std::filesystem::path(std::string(name));
  // Guarded before it exists, as every file of the conversion.
  if (!keep_) {
    companion_guards_.push_back(std::make_unique<platform::RemoveOnInterrupt>(
        path, platform::RemoveOnInterrupt::Kind::Tree));
  }
  companion_folders_.push_back(path);
  auto made = platform::create_private_folder(path);
  if (!made) {
    return fail(
        std::move(made.error()),
        fmt::format("failed to create a folder in the temporary directory {}", quoted(folder_)));
  }
  // An ok result can still hold false, which means that the name was taken; that counts as a
  // failure here too.
  if (!*made) return fail(platform::name_taken_error());
  return path;
}

TemporaryHtmlz::~TemporaryHtmlz() {
  if (!owned_) return;
  try {
    // With keep set but no file at the name, there is nothing to keep, and the cleanup below runs
    // as for an unkept one.
    if (keep_ && platform::name_taken(file_)) {
      // What is kept is what Calibre left: a folder it left empty goes.
      for (const std::filesystem::path& companion : companion_folders_)
        (void)platform::remove_folder(companion);
      platform::write_stderr(
          fmt::format("note: kept the temporary HTMLZ file at {}\n", quoted(file_)));
      return;
    }
    if (!keep_ && platform::name_taken(file_)) (void)platform::remove_file(file_);
    for (const std::filesystem::path& companion : companions_)
      if (platform::name_taken(companion)) (void)platform::remove_file(companion);
    for (const std::filesystem::path& companion : companion_folders_)
      (void)platform::remove_tree(companion);
    (void)platform::remove_folder(folder_);
  } catch (...) {
    // Out of memory once more: what is left stays, as after a crash.
  }
}

Status TemporaryHtmlz::remove() {
  if (keep_) return {};
  if (auto removed = platform::remove_file(file_); !removed) {
    return fail(std::move(removed.error()),
                fmt::format("failed to remove temporary HTMLZ file at {}", quoted(file_)));
  }
  // Reached only once the file is gone: after a failed removal the guard stays, and the destructor
  // tries again.
  file_guard_.reset();
  return {};
}

}  // namespace tavrel::calibre
