// The library's index page: index.html in the output folder, one
// self-contained page that lists every converted book with its cover, title
// and author, each linked to its output.
#pragma once

#include <string_view>

namespace tavrel::library {

// How every index page begins, so that a folder's search never takes it for
// a book.
inline constexpr std::string_view kIndexPageStart =
    "<!DOCTYPE html>\n<html><head><!--\n\tlibrary index written by tavrel ";

}  // namespace tavrel::library
