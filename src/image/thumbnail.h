// Small pictures of book covers for the library's index page: a JPEG or PNG
// cover is decoded, scaled down with its proportions kept and written as a
// small JPEG, so that a page of hundreds of books stays a few megabytes.
// libjpeg and libpng stay inside this module. Covers come from books, so any
// bytes are met with a failure, never a crash, and a picture too large to
// decode in reason is refused before it is.
//
//   if (auto small = thumbnail(cover_bytes, 160, 240)) embed(*small);  // image/jpeg
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::image {

// A JPEG of at most `width` × `height` pixels showing the JPEG or PNG
// picture `bytes` whole (transparent parts on white); nothing for any other
// format, a damaged picture, one of more than kMostPixels pixels, or one
// narrower or lower than kFewestPixelsAcross (a book's placeholder of 1 × 1
// pixels is no cover).
std::optional<std::string> thumbnail(std::string_view bytes, unsigned width, unsigned height);

// 100 megapixels: a PNG is decoded whole before it is scaled.
inline constexpr unsigned long long kMostPixels = 100'000'000;
inline constexpr unsigned kFewestPixelsAcross = 2;

}  // namespace tavrel::image
