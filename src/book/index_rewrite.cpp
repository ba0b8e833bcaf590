/*
 * Runs index.html through the rewriter twice with the same rule table. The first pass sends its
 * output nowhere and fills the reference counts; the second writes the document and hands those
 * counts to the image rule. The passes differ in the handlers plugged into the table: a counter
 * and a bare anchor in one, the inliner and the real cover rule in the other. Both work on the
 * same archive object, and counting has to come first.
 */
#include "book/index_rewrite.h"

#include <optional>
#include <utility>
#include <vector>

#include "book/document_rules.h"
#include "book/reference_counter.h"
#include "html/rewriter.h"

namespace tavrel::book {
namespace {

using ImageRule = std::function<Status(html::Element&, std::string_view, bool)>;

// The one rule table of both passes, so that both see the same elements (the
// heading ids only in the second, where they change no element's extent).
std::vector<html::Rule> rule_table(html::ElementHandler body, const ImageRule& image,
                                   HeadingIds* ids = nullptr) {
  std::vector<html::Rule> rules;
  rules.push_back({"body", std::move(body)});
  // The image rule is copied into both closures, so the table does not depend on the caller's
  // function object. The flag tells the rule which of the two element kinds it is handling.
  rules.push_back({"img[src]", [image](html::Element& e) {
                     return image(e, "src", /*wrap_in_comments=*/true);
                   }});
  rules.push_back({"image[href]", [image](html::Element& e) {
                     return image(e, "href", /*wrap_in_comments=*/false);
                   }});
  rules.push_back({std::string(kStylesheetLinkSelector), [](html::Element& e) -> Status {
                     remove_stylesheet_link(e);
                     return {};
                   }});
  // Null in the counting pass, and in a write without a table of contents. The handlers keep the
  // bare pointer, so the object must outlive the rules.
  if (ids) {
    for (const char* level : {"h1", "h2", "h3"})
      rules.push_back({level, [ids](html::Element& e) { return (*ids)(e); }});
  }
  return rules;
}

}  // namespace

Result<ReferenceCounts> count_image_references(std::string_view index_html,
                                               htmlz::HtmlzFiles& files,
                                               const std::optional<std::string>& cover_href,
                                               const std::optional<std::string>& cover_bytes) {
  ReferenceCounts counts;
  ReferenceCounter counter(files, counts);
  // The body rule's only failure, and its one edit (what it prepends does not
  // matter here).
  auto body = [&cover_href](html::Element& e) -> Status {
    // Checks only the cover's type, without encoding its bytes, so that an unsupported extension
    // already fails in this pass.
    if (cover_href) {
      if (auto mime_type = member_mime_type(*cover_href); !mime_type)
        return fail(std::move(mime_type.error()));
    }
    if (e.can_have_content()) e.prepend(kSkipCoverAnchor);
    return {};
  };
  // The handlers refer to `counter` and `cover_href`, which therefore have to live until the
  // rewrite returns.
  const auto rules =
      rule_table(body, [&counter](html::Element& e, std::string_view attribute, bool wrap) {
        return counter(e, attribute, wrap);
      });
  DiscardingSink nowhere;
  Status counted = html::rewrite(index_html, rules, nowhere);
  if (counted) return counts;
  // The references after the failing place were not counted: those members
  // are read for each of their references, which only the failure path sees.
  DiscardingSink still_nowhere;
  // A real write into a discarding sink, with the partial counts gathered so far and no table of
  // contents.
  Status rewritten =
      write_index_html(index_html, files, cover_href, cover_bytes, &counts, still_nowhere);
  if (!rewritten) return fail(std::move(rewritten.error()));
  // Reached when the write got through: the counting error still stands, so partial counts are
  // never returned as a result.
  return fail(std::move(counted.error()));
}

Status write_index_html(std::string_view index_html, htmlz::HtmlzFiles& files,
                        const std::optional<std::string>& cover_href,
                        const std::optional<std::string>& cover_bytes,
                        const ReferenceCounts* counts, ByteSink& out,
                        const TableOfContents* contents) {
  // The cover rule holds only a view of this text, so the string must stay alive until the rewrite
  // is done.
  const std::string nav = contents ? nav_markup(*contents) : std::string();
  CoverRule cover(cover_href, cover_bytes, nav);
  ImageInliner images(files, counts);
  std::optional<HeadingIds> ids;
  if (contents) ids.emplace(*contents);
  // Handlers capture the rule objects by reference, so what they keep between elements lasts for
  // the whole document.
  const auto rules = rule_table([&cover](html::Element& e) { return cover(e); },
                                [&images](html::Element& e, std::string_view attribute, bool wrap) {
                                  return images(e, attribute, wrap);
                                },
                                ids ? &*ids : nullptr);
  return html::rewrite(index_html, rules, out);
}

Result<std::string> rewrite_index_html(std::string_view index_html, htmlz::HtmlzFiles& files,
                                       const std::optional<std::string>& cover_href,
                                       const std::optional<std::string>& cover_bytes,
                                       const TableOfContents* contents) {
  auto counts = count_image_references(index_html, files, cover_href, cover_bytes);
  if (!counts) return fail(std::move(counts.error()));
  std::string out;
  // Only a first guess at the size, as embedded images make the output larger than the input; the
  // string grows beyond it when needed.
  out.reserve(4 * index_html.size());
  StringSink sink(out);
  auto status =
      write_index_html(index_html, files, cover_href, cover_bytes, &*counts, sink, contents);
  // What was written up to the failure is dropped with `out`, so the caller gets a whole document
  // or an error.
  if (!status) return fail(std::move(status.error()));
  return out;
}

}  // namespace tavrel::book
