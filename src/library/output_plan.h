// Where each book of a run writes its output, decided for all of them before
// anything runs: beside the book, or below the output folder in the folders
// the book was found in.
//
//   auto plan = plan_outputs(books, "Out", /*remove_ebook_ext=*/false);
//   // {"Books/SF/Dune.mobi", "SF"} -> "Out/SF/Dune.mobi.html"
#pragma once

#include <filesystem>
#include <optional>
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
// written, when two books would write one output: "{book} and {book} would
// both be written to {output}; ...".
[[nodiscard]] Result<std::vector<PlannedBook>> plan_outputs(
    const std::vector<FoundBook>& books, const std::optional<std::filesystem::path>& output_folder,
    bool remove_ebook_ext);

}  // namespace tavrel::library

namespace tavrel::library {

// Whether `output` exists and was changed after `book`: what --skip-existing
// leaves alone. False when either cannot be looked at.
bool up_to_date(const std::filesystem::path& book, const std::filesystem::path& output);

}  // namespace tavrel::library
