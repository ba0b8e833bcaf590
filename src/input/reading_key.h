// The key under which the reading layer keeps a book's place in the
// reader's browser: the same for every output of one book, and another for
// another book. Calibre's metadata.opf gives every conversion fresh
// identifiers of its own (schemes "calibre" and "uuid"), so the book's own
// come first: the input EPUB's, else one that metadata.opf kept from the book
// (an ISBN, an ASIN); a book without one is known by its file's name and size.
//
//   std::string key = input::reading_key(package->identifiers, metadata_opf, "Moby Dick.epub",
//                                        1234567);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/epub_package.h"

namespace tavrel::input {

// At most this many bytes of an identifier make the key (cut at a character
// boundary): a book may say anything there.
inline constexpr std::size_t kMaxKeyIdentifier = 200;

// Of `book_identifiers` (an EPUB's own) the unique one, else the first; else
// so of metadata.opf's of a scheme other than Calibre's; trimmed of white
// space, an empty one counting as none. Else "file:" and the first 16 hex
// digits of the SHA-256 of the file name, a line feed and the size in
// decimal digits. A metadata.opf that cannot be read gives no identifier.
std::string reading_key(const std::vector<BookIdentifier>& book_identifiers,
                        std::string_view metadata_opf, std::string_view file_name,
                        std::uint64_t size);

}  // namespace tavrel::input
