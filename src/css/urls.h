// The url(...) references of a stylesheet, found as a CSS tokenizer finds
// them: unquoted or quoted, with white space inside the parentheses and with
// CSS escapes, never inside a comment or a string of their own.
//
//   for (const UrlReference& url : find_url_references(css))
//     use(css.substr(url.begin, url.end - url.begin), url.value);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::css {

struct UrlReference {
  // The whole reference, from the "u" of "url(" to just past its ")".
  std::size_t begin = 0;
  std::size_t end = 0;
  // The URL between the parentheses: without its quotes and surrounding
  // white space, CSS escapes decoded (a code point that cannot be one, such
  // as \0, becomes U+FFFD).
  std::string value;

  bool operator==(const UrlReference&) const = default;
};

// Every well-formed url(...) of `stylesheet`, in order. The name "url" may be
// in any letter case; a malformed reference (a quote, "(" or white space
// inside an unquoted URL, an unclosed string, anything but white space after
// a quoted URL, no ")") is not one.
std::vector<UrlReference> find_url_references(std::string_view stylesheet);

}  // namespace tavrel::css
