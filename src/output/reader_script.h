// The script element of the reading layer (--reader), which the head puts
// after the polyfill: the program's own script, called with the key that
// names the book in the reader's storage. The key is the one text of the
// book in it, as a JSON string literal that cannot end the element.
//
//   std::string element = reader_script_element("urn:uuid:...");
//   // "<script>!function(e){...}(\"urn:uuid:...\");</script>\n"
#pragma once

#include <string>
#include <string_view>

namespace tavrel::output {

std::string reader_script_element(std::string_view book_key);

}  // namespace tavrel::output
