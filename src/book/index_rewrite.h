// The one streaming rewrite of the book's index.html: images become `data:`
// URIs, the cover and a skip anchor open the body, and the link to the book
// stylesheet goes (the output document embeds the rewritten stylesheet
// instead). Every other byte passes through unchanged.
//
//   auto html = book::rewrite_index_html(index_html, files, cover.cover_href,
//                                        cover.cover_bytes);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "htmlz/htmlz_files.h"

namespace tavrel::book {

// Fails with the rewriter's error or a rule's error, unchanged.
[[nodiscard]] Result<std::string> rewrite_index_html(std::string_view index_html,
                                                     htmlz::HtmlzFiles& files,
                                                     const std::optional<std::string>& cover_href,
                                                     const std::optional<std::string>& cover_bytes);

}  // namespace tavrel::book
