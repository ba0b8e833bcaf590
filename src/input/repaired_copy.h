// The repaired copy of an input EPUB that Calibre would refuse or read only
// in part (calibre_repair.h), written where the driver says: in the private
// temporary folder of the conversion, never beside the book.
//
//   auto repairs = write_repaired_copy(book, folder / "book.epub");
//   const auto& calibre_input = repairs && *repairs ? folder / "book.epub" : book_path;
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "input/input_book.h"

namespace tavrel::input {

// For an .epub or .kepub (by the name `ebook_path`) that needs repair,
// writes the copy of `book` at `copy_path` (a new file) and returns what was
// repaired; nothing, with nothing written, for any other book, one that
// needs nothing, or one that cannot be read as an EPUB (Calibre says why).
// Fails when the book's container or package document is too large to be
// read ("failed to read the package document of the input book" over
// "{name} in the input book is larger than 16 MiB ({size} bytes)"), when a
// file name cannot be read in its code page ("failed to repair the book for
// Calibre" over the cause), or when the copy cannot be written ("failed to
// write the repaired copy of the book at {path}" over the book's or the
// system's error).
[[nodiscard]] Result<std::optional<std::vector<std::string>>> write_repaired_copy(
    const std::filesystem::path& ebook_path, InputBook& book,
    const std::filesystem::path& copy_path);

}  // namespace tavrel::input
