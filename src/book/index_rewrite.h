// The rewrite of the book's index.html: images become `data:` URIs, the
// cover and a skip anchor open the body, and the link to the book stylesheet
// goes (the output document embeds the rewritten stylesheet instead). Every
// other byte passes through unchanged.
//
// It takes two passes, so that the output can stream: the header in front of
// the document lists the members that the document does not reference and
// the names it references in vain, which are known only once every reference
// has been seen. The first pass runs the same rules over the document without
// reading, encoding or writing anything (the tokenizer runs at several
// hundred MB/s); the second writes the document as it is produced.
//
//   auto counts = book::count_image_references(index_html, files, cover_href, cover_bytes);
//   ... build the header from files.unreferenced() and files.missing() ...
//   auto written = book::write_index_html(index_html, files, cover_href, cover_bytes,
//                                         &*counts, sink);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/byte_sink.h"
#include "base/error.h"
#include "book/resources.h"
#include "book/table_of_contents.h"
#include "htmlz/htmlz_files.h"

namespace tavrel::book {

// The first pass: records every image reference in `files` as the rewrite
// would (found members leave `unreferenced`, absent names join `missing`)
// and counts the references of each member. Fails with the error the
// rewrite would fail with: where this pass meets an error (a MIME type, the
// rewriter's own), the rewrite runs into nowhere to report what it meets
// first in its own order (a member that cannot be read, before that place).
[[nodiscard]] Result<ReferenceCounts> count_image_references(
    std::string_view index_html, htmlz::HtmlzFiles& files,
    const std::optional<std::string>& cover_href, const std::optional<std::string>& cover_bytes);

// The second pass: the rewritten document into `out`, as it is produced,
// each member read once when `counts` are those of the first pass (every
// reference reads when they are null). With `contents` (collect_headings of
// the same document), the table of contents follows the skip anchor and the
// headings get their ids. Fails with the rewriter's error or a rule's error,
// unchanged.
[[nodiscard]] Status write_index_html(std::string_view index_html, htmlz::HtmlzFiles& files,
                                      const std::optional<std::string>& cover_href,
                                      const std::optional<std::string>& cover_bytes,
                                      const ReferenceCounts* counts, ByteSink& out,
                                      const TableOfContents* contents = nullptr);

// Both passes, the document in memory.
[[nodiscard]] Result<std::string> rewrite_index_html(std::string_view index_html,
                                                     htmlz::HtmlzFiles& files,
                                                     const std::optional<std::string>& cover_href,
                                                     const std::optional<std::string>& cover_bytes,
                                                     const TableOfContents* contents = nullptr);

}  // namespace tavrel::book
