// How every output file begins: the document type line, the <html> start tag
// (with the book's language and direction where they are known), the
// "<head>" that index.html begins with, the charset declaration, and the
// start of the header comment (output/format.h). The screening of inputs
// refuses a file that begins as an output does, of this version or an
// earlier one.
#pragma once

#include <string_view>

#include "output/format.h"

namespace tavrel::output {

// Whether `block` (the first bytes of a file) begins as an output of this
// program does, of any version: the document type line, "<html", a lang
// attribute with a well-formed tag and a dir attribute, each optional and in
// that order, "><head>", the charset declaration (optional), and the start
// of the header comment.
bool is_output_start(std::string_view block);

}  // namespace tavrel::output
