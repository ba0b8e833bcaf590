// The book stylesheet's text as a browser reads it before it cuts it into
// tokens: without the byte-order mark that may begin it, every line break
// (CR LF, a lone CR, a form feed) a line feed. The line rules and the
// stylesheet's readers all work on this text, so that a stylesheet written
// with CRLF line ends, or with a mark, is rewritten as its LF form would be.
//
//   std::string css = stylesheet_text(std::move(style_css));
#pragma once

#include <string>

namespace tavrel::css {

// `text` as it is when it holds no mark and no CR or form feed.
std::string stylesheet_text(std::string text);

}  // namespace tavrel::css
