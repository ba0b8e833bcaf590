// The rules of the index.html rewrite that are not about images: the cover
// and skip anchor at the top of the body, and the removal of the link to the
// book stylesheet. rewrite_index_html registers them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "html/rewriter.h"

namespace tavrel::book {

inline constexpr std::string_view kSkipCoverAnchor = "<a id=\"tavrel-skip-cover\"></a>";
inline constexpr std::string_view kStylesheetLinkSelector =
    R"(link[href="style.css"][rel="stylesheet"][type="text/css"])";

// The body rule of one rewrite: puts the cover markup (or, without a cover,
// the skip anchor alone) right after each body start tag. The cover's data:
// URI is written into the output as the tag is, never held whole; a document
// without a body never looks at the cover's extension. Fails with
// "failed to determine mime type for file {cover_href}" over the MIME error.
// `contents`, when not empty, is HTML put after the skip anchor (the table of
// contents). Keeps references to the cover and the contents, which must
// outlive it.
class CoverRule {
 public:
  CoverRule(const std::optional<std::string>& cover_href,
            const std::optional<std::string>& cover_bytes, std::string_view contents = {})
      : cover_href_(cover_href), cover_bytes_(cover_bytes), contents_(contents) {}

  [[nodiscard]] Status operator()(html::Element& body);

 private:
  const std::optional<std::string>& cover_href_;
  const std::optional<std::string>& cover_bytes_;
  std::string_view contents_;
  std::optional<std::string> anchor_and_contents_;
  std::optional<std::string_view> mime_type_;
};

void remove_stylesheet_link(html::Element& link);

}  // namespace tavrel::book
