// The reading layer's script (reader.js, with reader.css in it as a string),
// as the build embeds it: minified, and checked to hold no "</script" or
// "<!--" and to name TAVREL_BOOK_KEY once, where the book's key goes (see
// reader_script.h).
#pragma once

#include <string_view>

namespace tavrel::output {

extern const std::string_view kReaderScriptText;

}  // namespace tavrel::output
