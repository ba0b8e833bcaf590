/*
 * Edits the elements that the HTML rewriter passes in, one rule for each kind. Short insertions go
 * in as strings, while the head text and the cover are handed over as writers that fill the output
 * piece by piece. Only CoverRule changes its own state, caching what a further body tag would need
 * again.
 */
#include "rewrite/document_rules.h"

#include <fmt/format.h>

#include <utility>

#include "base/ascii.h"
#include "datauri/data_uri.h"

namespace tavrel::rewrite {

namespace {

constexpr std::string_view kCoverAfterUri = "\" />\n";

}  // namespace

void HtmlRule::operator()(html::Element& html) const {
  if (language_.language) html.set_attribute("lang", *language_.language);
  if (language_.direction)
    html.set_attribute("dir", std::string(input::direction_name(*language_.direction)));
}

void remove_charset_declaration(html::Element& meta) {
  const auto http_equiv = meta.get_attribute("http-equiv");
  // Even an empty charset counts, while http-equiv must match in full, so a "refresh" meta stays.
  const bool declares = meta.get_attribute("charset").has_value() ||
                        (http_equiv && equals_ignoring_case(*http_equiv, "content-type"));
  if (declares) meta.remove();
}

void HeadRule::operator()(html::Element& head) {
  if (!head.can_have_content() || !head_) return;
  // Streamed: the head holds the stylesheets, their resources and the
  // polyfill.
  head.prepend_streamed(head_);
}

Status CoverRule::operator()(html::Element& body) {
  if (!cover_href_) {
    if (!body.can_have_content()) return {};
    if (contents_.empty()) {
      body.prepend(output::kSkipCoverAnchor);
    } else {
      if (!anchor_and_contents_)
        anchor_and_contents_ = fmt::format("{}\n{}", output::kSkipCoverAnchor, contents_);
      body.prepend(*anchor_and_contents_);
    }
    return {};
  }
  // This comes before the content check, so an unusable extension fails even where nothing can be
  // inserted.
  if (!mime_type_) {
    auto mime_type = datauri::member_mime_type(*cover_href_);
    if (!mime_type) return fail(std::move(mime_type.error()));
    mime_type_ = *mime_type;
  }
  if (!body.can_have_content()) return {};
  // cover() is called here rather than inside the writer, so its reference is counted or taken
  // from the plan in document order.
  body.prepend_streamed([mime_type = *mime_type_, bytes = members_.cover(*cover_href_),
                         contents = contents_](ByteSink& out) -> Status {
    out.write("\n");
    out.write(output::kCoverImageStart);
    datauri::write_data_uri(mime_type, *bytes, out);
    out.write(kCoverAfterUri);
    out.write(output::kSkipCoverAnchor);
    out.write("\n");
    if (!contents.empty()) out.write(contents);
    return {};
  });
  return {};
}

void remove_stylesheet_link(html::Element& link) { link.remove(); }

}  // namespace tavrel::rewrite
