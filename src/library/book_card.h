// What the library's index page shows of one converted book, read back from
// its output: the title and the authors from the metadata.opf that the header
// comment holds, a small picture of the cover that the output embeds, and
// the book's language that its <html> start tag carries.
// Outputs of any version of tavrel have both at the same places; a file that
// has neither still gets a card (titled by its file name).
//
//   auto card = read_book_card("Library/SF/Dune.mobi.html");
//   // card->title == "Dune", card->authors == "Frank Herbert"
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavrel::library {

struct BookCard {
  std::string title;          // plain text
  std::string authors;        // plain text, "A and B" or "A, B and C"
  std::string thumbnail;      // a data: URI of image/jpeg, or empty
  std::string language = {};  // the output's <html lang>, a well-formed tag, or empty

  bool operator==(const BookCard&) const = default;
};

// The most of an output that is read to find its cover: the head, the book's
// own head and the cover come first, and a cover larger than this is no
// cover to show small anyway.
inline constexpr std::size_t kCardReadLimit = 32u << 20;

// The thumbnail's bounds, in pixels.
inline constexpr unsigned kThumbnailWidth = 160;
inline constexpr unsigned kThumbnailHeight = 240;

// The card of the output document that begins with `start` (the first
// kCardReadLimit bytes of the file, or all of it); `fallback_title` when the
// metadata names none.
BookCard book_card(std::string_view start, std::string_view fallback_title);

// The card of the output at `output`. Fails when the file cannot be read.
[[nodiscard]] Result<BookCard> read_book_card(const std::filesystem::path& output);

}  // namespace tavrel::library
