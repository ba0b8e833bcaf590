// The table of contents that --toc puts after the skip anchor: the book's
// own navigation (its nav document or NCX) where its targets are found in
// index.html, else the book's h1-h3 headings, found by the first pass over
// index.html; a <nav> with a visible, collapsible list of nested lists
// linking to them. A heading without an id gets one, "tavrel-toc-N", in the
// second pass. Headings inside SVG or MathML content, inside a <template>
// or inside removed elements are not headings, and the subtitle and byline
// of a title page are not chapters. At most kMaxContentsEntries are listed.
//
//   HeadingRules collecting(RuleMode::Count);
//   collecting.register_rules(rules);   // ... the first pass runs ...
//   TableOfContents contents = collecting.take();
//   std::string nav = contents::nav_markup(contents);   // empty without headings
//   HeadingRules ids(RuleMode::Write, &contents);   // for the second pass
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/rewriter.h"
#include "html/rule_mode.h"

namespace tavrel::contents {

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
  // Whether the list shows it: not the subtitle or the byline of a title page.
  bool listed = true;
};

// The list is this long at most: a broken book of nothing but headings
// would otherwise list millions.
inline constexpr std::size_t kMaxContentsEntries = 10000;

struct TableOfContents {
  // The first kMaxContentsEntries headings, in document order, listed or not.
  std::vector<Heading> headings;
  std::size_t headings_found = 0;  // all of them
  // The book's own entries (level: depth), listed in place of the headings
  // when the book has them and their targets were found.
  std::vector<Heading> navigation;
  bool navigation_capped = false;  // it had more than kMaxContentsEntries
  // Why the book's own navigation, read, is not listed: its targets could
  // not be placed in index.html, or most of its entries point at nothing
  // there (`broken` of its `entries`).
  enum class LeftOut { No, Unplaced, Broken };
  struct NavigationLeftOut {
    LeftOut why = LeftOut::No;
    std::size_t entries = 0, broken = 0;
  } navigation_left_out;
  // The id of the list's label, which names the nav: one the book does not
  // use.
  std::string label_id = "tavrel-toc-label";
  // With the reader: a list most of whose entries carry their own numbers
  // ("Chapter 1", "4. Package Metadata") is marked so that it shows none of
  // its own.
  bool own_numbers_alone = false;

  // Whether the list would be empty: then there is no list, and the book is
  // as without --toc.
  bool empty() const;
};

// What the first pass needs to find the targets of the book's own
// navigation in index.html, which Calibre merged from the spine's documents
// giving every element with an id a new one: the position of each entry's
// target among the elements with an id after the body start tag, and how
// many such elements there are when Calibre kept them all (else no
// position can be trusted). Calibre may leave the first document out (a
// cover page, whose image the HTMLZ keeps apart), so there may be more than
// one layout; the one whose count index.html has is taken.
struct NavigationPlan {
  std::vector<Heading> entries;  // level, text; id found by the first pass
  // By entry: whether its page has what it points at (its fragment names an
  // element there, or it has none).
  std::vector<bool> aimed;
  struct Layout {
    std::vector<std::optional<std::size_t>> positions;  // by entry, counted from 0
    // By entry: the target's tag name in ASCII lower case ("div" for a
    // document's body, as Calibre writes it), which the element found there
    // must have too.
    std::vector<std::string> tags;
    std::size_t expected_ids = 0;
  };
  std::vector<Layout> layouts;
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
  // `navigation`, for the first pass, is the book's own; it must outlive the
  // rules.
  explicit HeadingRules(html::RuleMode mode, const TableOfContents* contents = nullptr,
                        const NavigationPlan* navigation = nullptr)
      : mode_(mode), contents_(contents), navigation_(navigation) {}

  void register_rules(std::vector<html::Rule>& rules);
  // The first pass's table, once it has ended.
  TableOfContents take();

 private:
  void heading(html::Element& element, int level);
  void collect(html::Element& element, int level);
  void give_id(html::Element& element);
  void append_text(std::string_view text);
  void body(html::Element& element);
  void body_text(std::string_view text);
  void element_with_id(html::Element& element);
  void unlist_title_page();

  html::RuleMode mode_;
  const TableOfContents* contents_;
  const NavigationPlan* navigation_;
  std::size_t next_ = 0;  // the second pass's next heading of contents_

  std::size_t template_depth_ = 0;  // inside a <template>, whose content is no part of the page
  bool in_body_ = false;
  // The text outside headings after each of the first headings (non-space
  // bytes, counted up to a bound), for telling a title page.
  std::vector<std::size_t> text_after_;
  // Ids after the body start tag: how many, and those the navigation targets.
  std::size_t ids_ = 0;
  struct Wanted {
    std::size_t position, layout, entry;
    auto operator<=>(const Wanted&) const = default;
  };
  std::vector<Wanted> wanted_;  // sorted
  std::size_t next_wanted_ = 0;
  std::vector<std::vector<std::string>> found_ids_;  // by layout, by entry
  std::vector<bool> layout_holds_;                   // by layout: every tag as expected

  std::vector<Heading> headings_;
  std::vector<bool> cut_;               // by heading: text beyond the bound
  std::vector<std::string> taken_ids_;  // ids of the form "tavrel-toc-N"
  std::size_t headings_found_ = 0;      // h1-h3 outside templates and foreign content
  bool following_ = false;              // an element's text is being followed
  bool active_ = false;                 // that text goes to headings_.back()
};

// The <nav> with its label and its nested lists; empty for a book without
// entries. The label is in the book's `language` (a BCP 47 tag) where the
// program knows the word, else English, and then marked so.
std::string nav_markup(const TableOfContents& contents,
                       const std::optional<std::string>& language = std::nullopt);

// The reading styles of --toc: the list's label as large as a heading, on
// the line of its marker.
std::string contents_stylesheet();

// A line for the header comment: where the entries came from, and that the
// list was cut short if it was.
std::string contents_note(const TableOfContents& contents);

// `text` (decoded, from XML) as HTML text: white space collapsed and
// trimmed, "&", "<" and ">" escaped, cut at a character boundary when long.
std::string link_text_of_plain(std::string_view text);

// The link target for an id as written: "#", the id with white space, control
// characters and "%" percent-encoded and '"' written as a reference.
std::string id_href(std::string_view id);

}  // namespace tavrel::contents
