// The books of a run: each book given, and the books found in each folder
// given, searched with its subfolders. The batch of books calls find_books
// once, before anything is converted.
//
//   auto books = find_books({"Quick Start.epub", "Books"});
//   // books->at(1) might be {"Books/SF/Dune.mobi", "SF"}
#pragma once

#include <filesystem>
#include <vector>

#include "base/error.h"

namespace tavrel::library {

struct FoundBook {
  std::filesystem::path book;
  // The folders between the folder given and the book ("SF/Classics"), where
  // its output goes below an output folder; empty for a book given itself.
  std::filesystem::path below;

  bool operator==(const FoundBook&) const = default;
};

// Whether a file of this name is one a folder's search takes: an extension
// (in any case) of a format Calibre reads, but not PDF, which tavrel refuses,
// nor plain text or Markdown, which a library folder holds as notes, nor
// .opf, which Calibre's own library keeps beside each book.
bool is_book_name(const std::filesystem::path& name);

// The books of `given`, in its order: a path that is no folder is a book (it
// need not exist; its conversion says what is wrong), a folder gives the
// books below it in the byte order of their names, folders before the files
// beside them. Hidden files and folders, links to folders, and the HTML
// files that tavrel wrote (outputs and index pages) are passed over. Fails
// with "failed to read the folder {path}" over the system's error.
[[nodiscard]] Result<std::vector<FoundBook>> find_books(
    const std::vector<std::filesystem::path>& given);

}  // namespace tavrel::library
