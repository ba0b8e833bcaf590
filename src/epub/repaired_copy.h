// The repaired copy of an input EPUB that Calibre would refuse or read only
// in part (calibre_repair.h), written where the driver says: in the private
// temporary folder of the conversion, never beside the book.
//
//   auto repairs = write_repaired_copy(book, folder / "book.epub");
//   const auto& calibre_input = repairs && *repairs ? folder / "book.epub" : book;
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace tavrel::epub {

// For an .epub or .kepub that needs repair, writes the copy at `copy_path`
// (a new file) and returns what was repaired; nothing, with nothing written,
// for any other book, one that needs nothing, or one that cannot be read as
// an EPUB (Calibre says why). Fails when the copy cannot be made, "failed to
// repair the book for Calibre" over the cause (a file name in a code page
// that cannot be read), or written: "failed to write the repaired copy of
// the book at {path}" over the system's error.
[[nodiscard]] Result<std::optional<std::vector<std::string>>> write_repaired_copy(
    const std::filesystem::path& ebook_path, const std::filesystem::path& copy_path);

}  // namespace tavrel::epub
