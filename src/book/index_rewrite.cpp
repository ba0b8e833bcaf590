#include "book/index_rewrite.h"

#include <utility>
#include <vector>

#include "book/document_rules.h"
#include "book/resources.h"
#include "html/rewriter.h"

namespace tavrel::book {

Result<std::string> rewrite_index_html(std::string_view index_html, htmlz::HtmlzFiles& files,
                                       const std::optional<std::string>& cover_href,
                                       const std::optional<std::string>& cover_bytes) {
  std::string out;
  out.reserve(4 * index_html.size());

  CoverRule cover(cover_href, cover_bytes);
  ImageInliner images(files);
  std::vector<html::Rule> rules;
  rules.push_back({"body", [&cover](html::Element& e) { return cover(e); }});
  rules.push_back({"img[src]", [&images](html::Element& e) {
                     return images(e, "src", /*wrap_in_comments=*/true);
                   }});
  rules.push_back({"image[href]", [&images](html::Element& e) {
                     return images(e, "href", /*wrap_in_comments=*/false);
                   }});
  rules.push_back({R"(link[href="style.css"][rel="stylesheet"][type="text/css"])",
                   [](html::Element& e) -> Status {
                     remove_stylesheet_link(e);
                     return {};
                   }});

  auto status = html::rewrite(index_html, rules, out);
  if (!status) return fail(std::move(status.error()));
  return out;
}

}  // namespace tavrel::book
