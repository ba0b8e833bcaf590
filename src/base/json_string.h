// A text as a JSON string literal that can stand inside an HTML <script>
// element: the book's identifier, which the reader's script gets as data.
// The literal is ASCII alone and holds no "<", ">" or "&", so that nothing in
// it can end the element ("</script"), open a comment in it ("<!--") or
// change with the page's encoding; the script reads the same text back.
//
//   json_string_literal("a\"</script>")  // "\"a\\\"\\u003c/script\\u003e\""
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// `utf8` between double quotes: '"' and '\' after a backslash, every other
// character outside printable ASCII, and "<", ">" and "&", as \uXXXX (a
// pair of them beyond the Basic Multilingual Plane). Each invalid UTF-8
// sequence becomes U+FFFD.
std::string json_string_literal(std::string_view utf8);

}  // namespace tavrel
