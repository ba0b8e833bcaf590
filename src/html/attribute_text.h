// An attribute's value as the browser reads it, as far as the checks of what
// a value means need (the scheme of a URL, a keyword such as "refresh"):
// numeric character references decoded, and the named ones that stand for a
// letter, for white space or for punctuation a check looks at (&Tab;
// &NewLine; &colon; &semi; &fjlig; &amp; &lt; &gt; &quot; &apos;, with their
// semicolon). No other named reference stands for an ASCII letter, digit or
// white space, so what stays as written cannot hide one. The book's script
// rules and the table of contents (against ids of its own) use it; the
// rewriter itself never decodes.
//
//   decoded_for_checks("java&#x09;script&colon;")  // "java\tscript:"
#pragma once

#include <string>
#include <string_view>

namespace tavrel::html {

// NUL, the reference to 0, to a surrogate or past U+10FFFF become U+FFFD;
// every other code point is written as UTF-8 (the C1 controls as they are,
// where the browser would read a Windows-1252 character: neither is ASCII).
std::string decoded_for_checks(std::string_view as_written);

}  // namespace tavrel::html
