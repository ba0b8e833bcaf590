// The rules of the passes over index.html that keep the book's own scripts
// from running in the page: Calibre keeps a book's script elements, its
// event handlers, its javascript: links, the documents of its frames and a
// refresh that would take the page elsewhere, and a page that opens runs
// them. Each is dropped where it stands (the page's security policy would
// refuse it all the same, and report it), and counted for the header
// comment; with --keep-book-scripts each is counted and kept. They see every
// element, as the browser reads it: attribute values with their character
// references decoded, URLs with the white space that the URL parser drops.
// The rule table of index_rewrite registers them.
//
//   ScriptRules scripts(/*keep=*/false);
//   scripts.register_rules(rules);
//   ... rewrite ...
//   scripts.found().script_elements
#pragma once

#include <vector>

#include "html/rewriter.h"
#include "output/book_scripts.h"

namespace tavrel::rewrite {

class ScriptRules {
 public:
  explicit ScriptRules(bool keep) { found_.kept = keep; }
  ScriptRules(const ScriptRules&) = delete;
  ScriptRules& operator=(const ScriptRules&) = delete;

  // Adds the rules to `rules`; they refer to this object, which must stay
  // where it is while they run.
  void register_rules(std::vector<html::Rule>& rules);
  const output::BookScripts& found() const { return found_; }

 private:
  void script(html::Element& script);
  void attributes(html::Element& element);
  void refresh(html::Element& meta);

  output::BookScripts found_;
};

}  // namespace tavrel::rewrite
