// The table of contents that --toc puts after the skip anchor: the book's
// h1-h3 headings, found by a first pass over index.html before the rewrite
// writes the body, as a <nav> of nested lists linking to them. A heading
// without an id gets one, "tavrel-toc-N", in the rewrite. Headings inside SVG
// or MathML content or inside removed elements are not headings.
//
//   auto contents = book::collect_headings(index_html);
//   if (!contents) return fail(std::move(contents.error()));
//   std::string nav = book::nav_markup(*contents);   // empty without headings
//   ... rewrite with book::HeadingIds(*contents) registered for h1, h2, h3 ...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "html/rewriter.h"

namespace tavrel::book {

struct Heading {
  int level = 1;  // 1 to 3
  // The id as written in the start tag (character references not decoded),
  // or the one it is given.
  std::string id;
  bool id_given = false;  // whether the rewrite adds `id`
  // The text for the link: the heading's text as written (character
  // references kept, so they show as in the heading; "<" escaped), tags left
  // out (a br counts as a space, an img as its alt text), white space
  // collapsed. Empty when the heading has none.
  std::string text;
};

struct TableOfContents {
  std::vector<Heading> headings;  // in document order
};

// The first pass: the rewriter runs over the document with rules that only
// look, into nothing (and the stylesheet link's removal, so that what lies inside a removed
// element is skipped as in the rewrite). Fails with "failed to find the
// headings for the table of contents" over the rewriter's error: as its rules
// look at every element, markup that the rewrite streams past unsettled may
// stop it.
[[nodiscard]] Result<TableOfContents> collect_headings(std::string_view index_html);

// The rules of that pass, for a first pass that also does other work: call
// register_rules once, run the pass, then take the result.
class HeadingCollector {
 public:
  void register_rules(std::vector<html::Rule>& rules);
  TableOfContents take();

 private:
  void heading(html::Element& element, int level);
  void append_text(std::string_view text);

  std::vector<Heading> headings_;
  std::vector<bool> cut_;               // by heading: text beyond the bound
  std::vector<std::string> taken_ids_;  // ids of the form "tavrel-toc-N"
  bool following_ = false;              // an element's text is being followed
  bool active_ = false;                 // that text goes to headings_.back()
};

// The <nav> with its nested lists; empty for a book without headings.
std::string nav_markup(const TableOfContents& contents);

// The link target for an id as written: "#", the id with white space, control
// characters and "%" percent-encoded and '"' written as a reference.
std::string id_href(std::string_view id);

// The rule of the rewrite for h1, h2 and h3: gives each heading that
// collect_headings found without an id its id. Keeps a reference to
// `contents`, which must outlive it.
class HeadingIds {
 public:
  explicit HeadingIds(const TableOfContents& contents) : contents_(contents) {}
  [[nodiscard]] Status operator()(html::Element& heading);

 private:
  const TableOfContents& contents_;
  std::size_t next_ = 0;
};

}  // namespace tavrel::book
