// The program's own scripts in the page, and what lets them run there while
// no other script does: each is allowed by the SHA-256 hash of its text in
// the page's security policy (see security_policy.h). A script of the
// program goes into the head's list and is written as an element by
// script_element; the policy is made from the same list, so that the two
// cannot differ. The head assembly uses it.
//
//   const PageScript polyfill{.text = "\n...\n"};
//   head += script_element(polyfill);               // "\n<script type=\"module\">...</script>\n"
//   sources.push_back(hash_source(polyfill.text));  // "'sha256-...'"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::output {

struct PageScript {
  // Exactly what stands between the start tag and the end tag: the text the
  // browser hashes. It holds no "</script" and no "<!--".
  std::string text;
  // A module waits for the document; a classic script (the reading layer's)
  // runs as the parser meets it, before the body is there.
  bool module = true;
};

// "\n<script type=\"module\">" (for a classic script "\n<script>"), the
// text, "</script>\n".
std::string script_element(const PageScript& script);

// "sha256-" and the Base64 of the SHA-256 digest of `bytes`: a script's
// integrity, as the integrity attribute gives it.
std::string integrity_of(std::string_view bytes);

// The policy's source expression for a script of this text: its integrity
// in single quotes.
std::string hash_source(std::string_view text);

// The texts of the inline script elements (those without src) of an HTML
// fragment, as a browser reads them for their hash: line breaks as line
// feeds, NUL as U+FFFD. For the user's --append-head, whose scripts are the
// user's own.
std::vector<std::string> inline_scripts_of(std::string_view html);

}  // namespace tavrel::output
