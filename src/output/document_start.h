// How every output file begins, whatever the version: the document type line,
// "<html><head>" and the start of the header comment. The output file writes
// the first part, the head the second, and the screening of inputs refuses a
// file that begins with the whole.
#pragma once

#include <string_view>

namespace tavrel::output {

inline constexpr std::string_view kOutputStart =
    "<!DOCTYPE html>\n<html><head><!--\n\tebook converted to HTML with tavrel ";

// "<!DOCTYPE html>\n<html><head>", which write_output puts before the head.
inline constexpr std::string_view kDocumentStart =
    kOutputStart.substr(0, kOutputStart.find("<!--"));

// "<!--\n\tebook converted to HTML with tavrel ", which opens the head.
inline constexpr std::string_view kHeaderCommentStart = kOutputStart.substr(kDocumentStart.size());

}  // namespace tavrel::output
