// Text put into HTML or XML as it is meant, never as markup: the characters
// that the markup gives a meaning written as references, in content and in
// attribute values (quoted with either quote) alike.
//
//   escape_markup("Tom & \"Jerry\" <3")  // "Tom &amp; &quot;Jerry&quot; &lt;3"
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// `text` with "&", "<", ">", '"' and "'" written as references; every other
// byte as it is.
std::string escape_markup(std::string_view text);

}  // namespace tavrel
