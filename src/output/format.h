// The fixed texts an output is made of and read back by: how it begins (the
// document type line, the charset declaration, the header comment's start),
// the header comment's headings, and the cover's markup. The writer puts
// them in; the screening of inputs, the library's folder search and its
// index page find an output, its title and its cover by them, in outputs of
// this version and of earlier ones.
#pragma once

#include <string_view>

namespace tavrel::output {

// "<!DOCTYPE html>\n", which write_output puts before the document.
inline constexpr std::string_view kDoctypeLine = "<!DOCTYPE html>\n";

// First in the head, so that it lies in the first 1024 bytes, where a
// browser looks for it; index.html's own declaration is dropped.
inline constexpr std::string_view kCharsetDeclaration = "<meta charset=\"utf-8\">";

// "<!--\n\tebook converted to HTML with tavrel ", which opens the header comment.
inline constexpr std::string_view kHeaderCommentStart =
    "<!--\n\tebook converted to HTML with tavrel ";

// How outputs began before they declared their language and charset, and
// how an output of a book of unknown language begins without its charset
// declaration.
inline constexpr std::string_view kEarlierOutputStart =
    "<!DOCTYPE html>\n<html><head><!--\n\tebook converted to HTML with tavrel ";

// The header comment's metadata.opf section: it opens with the first line
// and ends where the list of discarded files begins. The library reads the
// book's title and authors back from between them.
inline constexpr std::string_view kMetadataHeading = "\n\n\tmetadata.opf:\n";
inline constexpr std::string_view kDiscardedHeading = "\n\tHTMLZ files which were discarded";

// How the cover image's markup begins, up to its data: URI; the library
// reads the cover back from an output by it.
inline constexpr std::string_view kCoverImageStart =
    "<img class=\"tavrel-cover\" alt=\"Book cover\" src=\"";
inline constexpr std::string_view kSkipCoverAnchor = "<a id=\"tavrel-skip-cover\"></a>";

}  // namespace tavrel::output
