// The table of contents that --toc puts after the skip anchor: the book's
// h1-h3 headings, found by the first pass over index.html, as a <nav> of
// nested lists linking to them. A heading without an id gets one,
// "tavrel-toc-N", in the second pass. Headings inside SVG or MathML content
// or inside removed elements are not headings.
//
//   HeadingRules collecting(RuleMode::Count);
//   collecting.register_rules(rules);   // ... the first pass runs ...
//   TableOfContents contents = collecting.take();
//   std::string nav = book::nav_markup(contents);   // empty without headings
//   HeadingRules ids(RuleMode::Write, &contents);   // for the second pass
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "book/rule_mode.h"
#include "html/rewriter.h"

namespace tavrel::book {

struct Heading {
  int level = 1;  // 1 to 3
  // The id as written in the start tag (character references not decoded),
  // or the one it is given.
  std::string id;
  bool id_given = false;  // whether the second pass adds `id`
  // The text for the link: the heading's text as written (character
  // references kept, so they show as in the heading; "<" escaped), tags left
  // out (a br counts as a space, an img as its alt text), white space
  // collapsed. Empty when the heading has none.
  std::string text;
};

struct TableOfContents {
  std::vector<Heading> headings;  // in document order
};

// The rules that --toc adds to both passes over index.html, for h1 to h6,
// br, img[alt] and *[id]. In the first pass they collect the headings and
// the ids already taken (take() then gives the table); in the second they
// give each heading that the table lists without an id its id. Both follow
// the same headings' text, so that the passes walk the document alike.
// Where the markup stops a pass that only these rules needed settled, the
// error says "failed to find the headings for the table of contents" over
// the rewriter's.
class HeadingRules {
 public:
  // `contents` (the first pass's table) is for the second pass only; it must
  // outlive the rules.
  explicit HeadingRules(RuleMode mode, const TableOfContents* contents = nullptr)
      : mode_(mode), contents_(contents) {}

  void register_rules(std::vector<html::Rule>& rules);
  // The first pass's table, once it has ended.
  TableOfContents take();

 private:
  void heading(html::Element& element, int level);
  void collect(html::Element& element, int level);
  void give_id(html::Element& element);
  void append_text(std::string_view text);

  RuleMode mode_;
  const TableOfContents* contents_;
  std::size_t next_ = 0;  // the second pass's next heading of contents_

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

}  // namespace tavrel::book
