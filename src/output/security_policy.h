// The page's security policy, the <meta> element that follows the header
// comment: nothing is fetched but the file's own data: URIs (and, for the
// polyfill's loader, the one script it names), and no script runs but the
// program's own, each allowed by its hash, unless the reader keeps the
// book's scripts. The head assembly writes it.
//
//   security_policy({.hashes = {hash_source(polyfill.text)}})
//   // "<meta http-equiv=\"Content-Security-Policy\" content=\"\n    default-src 'none';\n..."
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::output {

struct ScriptSources {
  // Of the page's inline scripts that may run: hash_source of each.
  std::vector<std::string> hashes = {};
  // Scripts the page loads from the network, each by its whole address.
  std::vector<std::string> addresses = {};
  // --keep-book-scripts: every inline script, event handler and javascript:
  // URL may run, and data: scripts load. The hashes are then left out, as a
  // browser that sees one ignores 'unsafe-inline'.
  bool book_scripts = false;
};

// Eight directive lines, each starting with four spaces, one per line; the
// script-src line lists the sources, or 'none' when there is none.
std::string security_policy(const ScriptSources& scripts);

}  // namespace tavrel::output
