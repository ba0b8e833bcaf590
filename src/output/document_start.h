// How every output file begins, whatever the version: the document type
// line, the "<html><head>" that index.html begins with, and the start of the
// header comment, which the head text opens and the document's rewrite puts
// right after that head start tag. The output file writes the first part,
// and the screening of inputs refuses a file that begins with the whole.
#pragma once

#include <string_view>

namespace tavrel::output {

inline constexpr std::string_view kOutputStart =
    "<!DOCTYPE html>\n<html><head><!--\n\tebook converted to HTML with tavrel ";

// "<!DOCTYPE html>\n", which write_output puts before the document.
inline constexpr std::string_view kDoctypeLine =
    kOutputStart.substr(0, kOutputStart.find('\n') + 1);

// "<!--\n\tebook converted to HTML with tavrel ", which opens the head.
inline constexpr std::string_view kHeaderCommentStart =
    kOutputStart.substr(kOutputStart.find("<!--"));

}  // namespace tavrel::output
