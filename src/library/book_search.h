// The books of a run: each book given, and the books found in each folder
// given, searched with its subfolders. The batch of books calls find_books
// once, before anything is converted.
//
//   Search search = find_books({"Quick Start.epub", "Books"});
//   // search.books.at(1) might be {"Books/SF/Dune.mobi", "SF"}
#pragma once

#include <array>
#include <cstddef>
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

// Why a search passed over a file (or a folder) it met.
enum class PassedOver {
  Refused,      // PDF and AZW4 (Print Replica, a PDF inside a MOBI), which tavrel refuses
  PlainText,    // .txt: notes more often than books
  Markdown,     // .md, .markdown
  CalibreFile,  // .opf, which Calibre's own library keeps beside each book
  WebPage,      // .html, .htm, .xhtml: pages, an unpacked book's chapters
  OwnOutput,    // the outputs and index pages that tavrel wrote
  Hidden,       // a file or folder whose name starts with "."
  FolderLink,   // a link to a folder, which could lead back up
  OtherType,    // a file of a type that Calibre does not read
  NotAFile,     // a device, a pipe, a socket or a dangling link
};
inline constexpr std::size_t kPassedOverReasons = 10;

// A folder that could not be searched, or that holds no book, with its
// report ("failed to read the folder {path}" over the system's error, "no
// book found in {path}").
struct FailedFolder {
  std::filesystem::path folder;
  Error report;
};

struct Search {
  std::vector<FoundBook> books;
  std::vector<FailedFolder> failed;
  std::array<std::size_t, kPassedOverReasons> passed_over{};  // by PassedOver
};

// Whether a file of this name is one a folder's search takes: an extension
// (in any case) of a format Calibre reads, but not PDF, which tavrel refuses,
// nor plain text or Markdown, which a library folder holds as notes, nor
// .opf, which Calibre's own library keeps beside each book, nor the web
// pages that a folder of an unpacked book or of outputs holds.
bool is_book_name(const std::filesystem::path& name);

// Whether the folder at `path` is an EPUB unpacked (it holds `mimetype` and
// `META-INF/container.xml`): one book, not a folder of books.
bool is_unpacked_epub(const std::filesystem::path& path);

// `path` without the separators it ends with ("Book/" is "Book"), so that a
// folder that is a book gives its name to its output.
std::filesystem::path without_final_separators(const std::filesystem::path& path);

// The books of `given`, in its order: a path that is no folder is a book (it
// need not exist; its conversion says what is wrong), and so is a folder
// that is an unpacked EPUB; any other folder gives the books below it in the
// byte order of their names, folders before the files beside them. What is
// passed over is counted by reason. A folder that cannot be read is a
// failure, and the search goes on; so is a folder given that holds no book.
Search find_books(const std::vector<std::filesystem::path>& given);

}  // namespace tavrel::library
