// Where each book of a run writes its output, decided for all of them before
// anything runs: beside the book, or below the output folder in the folders
// the book was found in.
//
//   auto plan = plan_outputs(books, "Out", /*remove_ebook_ext=*/false);
//   // {"Books/SF/Dune.mobi", "SF"} -> "Out/SF/Dune.mobi.html"
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "library/book_search.h"

namespace tavrel::library {

struct PlannedBook {
  std::filesystem::path book;
  std::filesystem::path output;

  bool operator==(const PlannedBook&) const = default;
};

// Each book's output: with `output_folder`, the folder joined with the
// book's folders below the one given and the output's file name; without,
// the path a run of the book alone would write. Fails, before anything is
// written, when two books would write one output as the file system sees
// it (the real path of its folder, the case of its letters folded where
// that folder's file system folds it): "{book} and {book} would both be
// written to {output}; ...", and when an output would be one of the run's
// books: "{book} would be written to {output}, which is a book of this run;
// ...".
[[nodiscard]] Result<std::vector<PlannedBook>> plan_outputs(
    const std::vector<FoundBook>& books, const std::optional<std::filesystem::path>& output_folder,
    bool remove_ebook_ext);

// The output of a run of the one book `book`: the path -o gives, or when -o
// names a folder (it ends with a separator, or a folder is there) the
// output's file name inside it; beside the book without -o.
std::filesystem::path one_book_output(const std::filesystem::path& book,
                                      const std::optional<std::filesystem::path>& output_path,
                                      bool remove_ebook_ext);

// Whether `path` names a folder for outputs: it ends with a separator, or
// a folder is there.
bool names_a_folder(const std::filesystem::path& path);
bool ends_with_separator(const std::filesystem::path& path);

// Whether the names in the folder at `folder` (or, when it does not exist
// yet, in the nearest folder above it that does) are found whatever the
// case of their letters: Windows, macOS, FAT, and on Linux a folder with
// case folding. Told from the names there: one with a letter looked up with
// its case changed, else the folder's own name in its parent.
bool folds_case(const std::filesystem::path& folder);

}  // namespace tavrel::library

namespace tavrel::library {

// Where --skip-existing stands with a book's output.
enum class Freshness {
  Missing,   // no output yet
  Older,     // an output changed before the book (or the times cannot be read): replaced
  UpToDate,  // an output changed after the book: left alone
};

// For a book that is a folder (an unpacked EPUB) its last change is that
// of the newest file in it.
Freshness freshness(const std::filesystem::path& book, const std::filesystem::path& output);

}  // namespace tavrel::library
