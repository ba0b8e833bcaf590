// The script of the reading layer (--reader), which the head puts after the
// polyfill: the program's own script, called with the key that names the
// book in the reader's storage. The key is the one text of the book in it,
// as a JSON string literal that cannot end the element.
//
//   scripts.push_back({.text = reader_script_text("urn:uuid:..."), .module = false});
//   // "!function(e){...}(\"urn:uuid:...\");"
#pragma once

#include <string>
#include <string_view>

namespace tavrel::output {

std::string reader_script_text(std::string_view book_key);

}  // namespace tavrel::output
