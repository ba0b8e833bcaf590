/*
 * Decides where each book's output goes and whether an output that exists is still newer than its
 * book. Planning derives all paths first and compares them by a key made from the folder's real
 * path, case-folded where its file system ignores case, so two spellings of one file meet. Whether
 * a folder ignores case is found by looking up a name there with its letters swapped. The plan
 * writes nothing, and the first clash ends it with an error. The freshness check stands apart from
 * planning and compares modification times only.
 */
#include "library/output_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "base/ascii.h"
#include "base/case_fold.h"
#include "base/path_quote.h"
#include "output/output_file.h"
#include "output/output_path.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path_text.h"

namespace tavrel::library {
namespace {

// `name` with the case of its ASCII letters swapped ("Dune" -> "dUNE"), or
// empty when it has none.
std::string swapped_case(const std::string& name) {
  std::string swapped = name;
  bool any = false;
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      any = true;
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      any = true;
    }
  }
  return any ? swapped : std::string();
}

// Whether `name` in `folder` is found under its name with the case swapped.
std::optional<bool> found_with_case_swapped(const std::filesystem::path& folder,
                                            const std::filesystem::path& name) {
  // Nothing is returned when this name cannot tell, because it has no ASCII letters or is no
  // longer there, and the caller then tries another.
  const std::string swapped = swapped_case(platform::path_to_bytes(name));
  if (swapped.empty()) return std::nullopt;
  const std::filesystem::path original = folder / name;
  if (!platform::exists(original)) return std::nullopt;
  // Asks whether both names lead to the same file, not just whether the swapped one exists: a
  // folder that respects case may hold both "Dune" and "dUNE".
  return platform::same_file(original, folder / platform::path_from_bytes(swapped));
}

// The file system's names of outputs and books, so that two names of one
// file compare equal: each folder's real path and whether it folds case,
// found once.
class FileSystemNames {
 public:
  // Only the parent is resolved and the last name is joined as it is, so the key also works for an
  // output that does not exist yet. A path without a usable last name, such as "Books/Dune/" or
  // "..", is resolved whole as a folder.
  std::string key(const std::filesystem::path& file) {
    const std::filesystem::path name = file.filename();
    if (name.empty() || name == "." || name == "..") return key_of(file.lexically_normal(), {});
    std::filesystem::path parent = file.parent_path();
    if (parent.empty()) parent = ".";
    return key_of(parent, name);
  }

 private:
  struct Folder {
    std::filesystem::path real;
    bool folds = false;
  };

  // An empty `name` asks for the key of `parent` itself. When the real path cannot be had, the
  // normalized path stands in for it.
  std::string key_of(const std::filesystem::path& parent, const std::filesystem::path& name) {
    auto at = folders_.find(parent);
    if (at == folders_.end()) {
      auto real = platform::real_path(parent);
      Folder folder{real ? std::move(*real) : parent.lexically_normal()};
      folder.folds = folds_case(folder.real);
      at = folders_.emplace(parent, std::move(folder)).first;
    }
    const std::string text =
        platform::path_to_bytes(name.empty() ? at->second.real : at->second.real / name);
    return at->second.folds ? fold_case(text) : text;
  }

  // Keyed by the folder as it was spelled. Many books in one folder then cost a single listing in
  // folds_case(), and two spellings of it still end at the same real path.
  std::map<std::filesystem::path, Folder> folders_;
};

}  // namespace

bool folds_case(const std::filesystem::path& folder) {
  // Climbs to the nearest folder that exists: for "Out/SF" with neither there it tries "Out" and
  // then ".", as the parent of a bare name is empty. A root that is no folder ends the climb with
  // false.
  std::filesystem::path existing = folder;
  for (;;) {
    auto status = platform::file_status(existing);
    if (status && status->kind == platform::FileKind::Directory) break;
    if (!existing.has_relative_path()) return false;
    existing = existing.parent_path();
    if (existing.empty()) existing = ".";
  }
  if (auto entries = platform::list_folder(existing)) {
    // The first entry that gives an answer decides, and names without ASCII letters, such as
    // "1984", are passed over.
    for (const platform::FolderEntry& entry : *entries) {
      if (auto found = found_with_case_swapped(existing, entry.name)) return *found;
    }
  }
  // An empty folder: its own name in its parent tells, on the same volume.
  auto real = platform::real_path(existing);
  // A root has no name of its own to look up, so it counts as respecting case, as does a folder
  // whose name cannot tell either.
  if (!real || !real->has_relative_path()) return false;
  return found_with_case_swapped(real->parent_path(), real->filename()).value_or(false);
}

Result<std::vector<PlannedBook>> plan_outputs(
    const std::vector<FoundBook>& books, const std::optional<std::filesystem::path>& output_folder,
    bool remove_ebook_ext) {
  std::vector<PlannedBook> plan;
  plan.reserve(books.size());
  FileSystemNames names;
  // Each output as the file system names it, and the book that writes it.
  std::map<std::string, std::size_t> taken;
  for (const FoundBook& found : books) {
    std::filesystem::path output =
        output::derive_output_path(found.book, std::nullopt, remove_ebook_ext);
    if (output_folder) output = *output_folder / found.below / output.filename();
    // The value is the index that the book is about to get in `plan`, so the push_back below must
    // follow with nothing added in between. On a clash `at` points to the earlier book, which the
    // message names first.
    if (auto [at, added] = taken.emplace(names.key(output), plan.size()); !added) {
      return fail(fmt::format(
          "{} and {} would both be written to {}; convert one of them in a run of its own",
          quoted(plan[at->second].book), quoted(found.book), quoted(plan[at->second].output)));
    }
    plan.push_back({found.book, std::move(output)});
  }
  // With -f one book's output would replace another book of the run.
  for (const PlannedBook& planned : plan) {
    // Needs a loop of its own after all outputs are known, since the clash may be with a book
    // earlier or later in the list: "Dune.mobi" writes "Dune.mobi.html", which may itself be one
    // of the books.
    const auto at = taken.find(names.key(planned.book));
    if (at == taken.end()) continue;
    return fail(fmt::format(
        "{} would be written to {}, which is a book of this run; convert one of them in a run of "
        "its own",
        quoted(plan[at->second].book), quoted(plan[at->second].output)));
  }
  return plan;
}

bool ends_with_separator(const std::filesystem::path& path) {
  // Read from the native text, because filename() is empty for an empty path as well as for one
  // that ends with a separator.
  const auto& text = path.native();
  if (text.empty()) return false;
#ifdef _WIN32
  return text.back() == L'/' || text.back() == L'\\';
#else
  return text.back() == '/';
#endif
}

bool names_a_folder(const std::filesystem::path& path) {
  // The separator is tested first, so "Out/" names a folder even before it has been created.
  if (ends_with_separator(path)) return true;
  auto status = platform::file_status(path);
  return status && status->kind == platform::FileKind::Directory;
}

std::filesystem::path one_book_output(const std::filesystem::path& book,
                                      const std::optional<std::filesystem::path>& output_path,
                                      bool remove_ebook_ext) {
  const std::filesystem::path beside =
      output::derive_output_path(book, std::nullopt, remove_ebook_ext);
  if (!output_path) return beside;
  // The name for standard output is tested first, so a folder that happens to bear it does not
  // turn the output into a file inside.
  if (platform::path_to_bytes(*output_path) == output::kStandardOutputName ||
      !names_a_folder(*output_path))
    return *output_path;
  return *output_path / beside.filename();
}

}  // namespace tavrel::library

namespace tavrel::library {
namespace {

// The last change of the newest file in the folder at `path` and below.
std::optional<std::int64_t> newest_change(const std::filesystem::path& path, int depth = 0) {
  auto folder = platform::Folder::open(path);
  if (!folder) return std::nullopt;
  auto entries = folder->entries();
  if (!entries) return std::nullopt;
  // The folder's own time is the starting value, so a folder without files has a time too; 0
  // stands in when it cannot be read.
  auto own = platform::modification_time(path);
  std::optional<std::int64_t> newest = own ? *own : 0;
  for (const platform::FolderEntry& entry : *entries) {
    std::optional<std::int64_t> time;
    // A subfolder counts with the newest time found in it; one that is too deep or cannot be read
    // leaves `time` empty and is passed over.
    if (entry.kind == platform::FileKind::Directory) {
      // As deep as any unpacked book goes.
      if (depth < 16) time = newest_change(path / entry.name, depth + 1);
    } else if (auto changed = platform::modification_time(path / entry.name)) {
      time = *changed;
    }
    if (time) newest = std::max(*newest, *time);
  }
  return newest;
}

std::optional<std::int64_t> last_change(const std::filesystem::path& book) {
  auto status = platform::file_status(book);
  if (status && status->kind == platform::FileKind::Directory) return newest_change(book);
  auto time = platform::modification_time(book);
  if (!time) return std::nullopt;
  return *time;
}

}  // namespace

Freshness freshness(const std::filesystem::path& book, const std::filesystem::path& output) {
  if (!platform::name_taken(output)) return Freshness::Missing;
  auto output_time = platform::modification_time(output);
  // An output whose time cannot be read is treated as older, which leads to a new conversion and
  // not to a skipped book.
  if (!output_time) return Freshness::Older;
  auto book_time = last_change(book);
  // The output must be strictly newer: with both times at 100 the book may have changed just after
  // the output was written, so the answer is Older. An unreadable book time gives Older as well.
  return book_time && *output_time > *book_time ? Freshness::UpToDate : Freshness::Older;
}

}  // namespace tavrel::library
