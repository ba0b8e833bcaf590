// The rewrite of the book's index.html: the program's head text after the
// head start tag, images as `data:` URIs, the cover and a skip anchor (and
// with --toc the table of contents) at the top of the body, no link to the
// book stylesheet (the head embeds the rewritten stylesheet instead), and
// none of the book's scripts (see ScriptRules). Every other byte passes
// through unchanged.
//
// It takes two passes, so that the output can stream: the head lists the
// members that the document does not reference and the names it references
// in vain, which are known only once every reference has been seen. Both
// passes run one set of rules, built by one function (see RuleMode). The
// first reads, encodes and writes nothing (the tokenizer runs at several
// hundred MB/s) and leaves a plan; the second writes the document as it is
// produced.
//
//   auto plan = rewrite::plan_index_rewrite(index_html, files, cover, /*with_contents=*/toc);
//   ... build the head from files.unreferenced() and files.missing() ...
//   budget::MemberBudget budget;
//   auto written =
//       rewrite::write_index_html(index_html, files, cover, *plan, write_head, budget, sink);
#pragma once

#include <string_view>
#include <utility>

#include "archive/htmlz_files.h"
#include "base/byte_sink.h"
#include "base/error.h"
#include "budget/member_budget.h"
#include "budget/member_prefetch.h"
#include "input/document_language.h"
#include "rewrite/cover.h"
#include "rewrite/document_rules.h"
#include "rewrite/rewrite_plan.h"

namespace tavrel::rewrite {

// The first pass: records every image reference in `files` as the rewrite
// would (found members leave `unreferenced`, absent names join `missing`),
// and returns the plan of the second pass, with the table of contents when
// `with_contents`: from `navigation` (the book's own) when its targets are
// found, else from the headings. The book's scripts are counted, to be
// dropped by the second pass, or kept with `keep_book_scripts`. Fails with
// the error the second pass would fail with first: its own (a MIME type, the
// rewriter's), unless a member that the plan embeds before that place cannot
// be read.
[[nodiscard]] Result<RewritePlan> plan_index_rewrite(
    std::string_view index_html, archive::HtmlzFiles& files, const Cover& cover, bool with_contents,
    const contents::NavigationPlan* navigation = nullptr, bool keep_book_scripts = false);

// What the second pass puts into the document's start: what writes the head
// text, and the book's language and direction for the <html> start tag.
// Keeps a reference to the writer, which must outlive it.
struct DocumentHead {
  DocumentHead(const HeadWriter& writer, input::DocumentLanguage language = {})
      : writer(writer), language(std::move(language)) {}
  const HeadWriter& writer;
  input::DocumentLanguage language;
};

// The second pass: the rewritten document into `out` as it is produced, with
// the head text that `head` writes after the head start tag and the language on <html>, the table
// of contents after the skip anchor when the plan has one. Each member is read at its first
// reference and its bytes kept for the later ones within `budget`, past which it is read again
// (see EmbeddedMembers). `plan` must be that of the first pass over the same document, archive and
// cover. Members are read ahead on a pool of threads as `prefetch` allows, with the same output
// and the same errors. Fails with a read error, the head's error or the rewriter's error,
// unchanged.
[[nodiscard]] Status write_index_html(std::string_view index_html, archive::HtmlzFiles& files,
                                      const Cover& cover, const RewritePlan& plan,
                                      const DocumentHead& head, budget::MemberBudget& budget,
                                      ByteSink& out, const budget::PrefetchSettings& prefetch = {});

}  // namespace tavrel::rewrite
