// The rules of the passes over index.html that are not about images or
// headings: the book's language and direction on the <html> start tag, the
// head text after the document's first head start tag (index.html's own
// charset declaration dropped, as the head text declares it first), the
// cover and skip anchor at the top of the body, and the removal of the link
// to the book stylesheet. The rule table of index_rewrite registers them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "html/rewriter.h"
#include "input/document_language.h"
#include "output/format.h"
#include "rewrite/embedded_members.h"

namespace tavrel::rewrite {

inline constexpr std::string_view kStylesheetLinkSelector =
    R"(link[href="style.css"][rel="stylesheet"][type="text/css"])";

// What writes the program's head text into the output; it fails when a
// resource it embeds cannot be read.
using HeadWriter = html::Element::ValueWriter;

// Gives the <html> start tag the book's lang and dir attributes, each when
// it is known. Registered to run once: index.html begins with "<html>".
class HtmlRule {
 public:
  explicit HtmlRule(input::DocumentLanguage language) : language_(std::move(language)) {}
  void operator()(html::Element& html) const;

 private:
  input::DocumentLanguage language_;
};

// Removes a meta element that declares the charset (<meta charset>, or
// http-equiv="Content-Type" in any letter case) and leaves any other: the
// head text declares it first, and a second declaration is an error to a
// validator. Registered for every meta element of the document, wherever
// it stands and however many there are: one of each kind gone is no sign
// that no other follows.
void remove_charset_declaration(html::Element& meta);

// Has `head` (the program's head text; none in the first pass) written right
// after the start tag of the head element. Registered to run once: index.html
// begins with "<html><head>", and that head is the one. Keeps a reference to
// `head`, which must outlive it.
class HeadRule {
 public:
  explicit HeadRule(const HeadWriter& head) : head_(head) {}
  void operator()(html::Element& head);

 private:
  const HeadWriter& head_;
};

// The body rule: puts the cover markup (or, without a cover, the skip anchor
// alone) right after each body start tag. The cover's data: URI is written
// into the output as the tag is, never held whole; its bytes come from
// `members` (empty in the first pass). A document without a body never looks
// at the cover's extension. Fails with
// "failed to determine mime type for file {cover_href}" over the MIME error.
// `contents`, when not empty, is HTML put after the skip anchor (the table of
// contents). Keeps references to the cover, the members and the contents,
// which must outlive it.
class CoverRule {
 public:
  CoverRule(const std::optional<std::string>& cover_href, EmbeddedMembers& members,
            std::string_view contents = {})
      : cover_href_(cover_href), members_(members), contents_(contents) {}

  [[nodiscard]] Status operator()(html::Element& body);

 private:
  const std::optional<std::string>& cover_href_;
  EmbeddedMembers& members_;
  std::string_view contents_;
  std::optional<std::string> anchor_and_contents_;
  std::optional<std::string_view> mime_type_;
};

void remove_stylesheet_link(html::Element& link);

}  // namespace tavrel::rewrite
