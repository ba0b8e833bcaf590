/*
 * Puts the cover image and skip anchor, or the anchor alone, at the start of the body, and removes
 * the stylesheet link.
 */
#include "book/document_rules.h"

#include <fmt/format.h>

#include <utility>

#include "book/resources.h"

namespace tavrel::book {

std::string cover_markup(std::string_view cover_data_uri) {
  return fmt::format("\n<img class=\"tavrel-cover\" alt=\"Book cover\" src=\"{}\" />\n{}\n",
                     cover_data_uri, kSkipCoverAnchor);
}

Status CoverRule::operator()(html::Element& body) {
  if (!cover_href_) {
    if (body.can_have_content()) body.prepend(kSkipCoverAnchor);
    return {};
  }
  // Built at the first body tag and kept for later ones, so the cover is encoded once and a MIME
  // error arises only when a body exists.
  if (!markup_) {
    const std::string_view bytes = cover_bytes_ ? std::string_view(*cover_bytes_) : "";
    auto uri = member_data_uri(*cover_href_, bytes);
    if (!uri) return fail(std::move(uri.error()));
    markup_ = cover_markup(*uri);
  }
  if (body.can_have_content()) body.prepend(*markup_);
  return {};
}

void remove_stylesheet_link(html::Element& link) { link.remove(); }

}  // namespace tavrel::book
