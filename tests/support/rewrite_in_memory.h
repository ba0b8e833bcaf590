// Both passes over index.html into a string, as the driver runs them into
// the output file, and the first pass's headings: for the unit tests and the
// fuzz targets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/byte_sink.h"
#include "base/error.h"
#include "rewrite/index_rewrite.h"
#include "support/memory_archive.h"

namespace tavrel::testing {

// The rewritten document, `head` after its head start tag, members kept
// within `budget_bytes`, the book's scripts dropped unless kept.
inline Result<std::string> rewrite_index_html(
    std::string_view index_html, archive::HtmlzFiles& files,
    const std::optional<std::string>& cover_href, const std::optional<std::string>& cover_bytes,
    bool with_contents = false, std::string_view head = {},
    std::size_t budget_bytes = budget::MemberBudget::kDefaultBytes,
    bool keep_book_scripts = false) {
  const rewrite::Cover cover{cover_href, cover_bytes};
  auto plan = rewrite::plan_index_rewrite(index_html, files, cover, with_contents, nullptr,
                                          keep_book_scripts);
  if (!plan) return fail(std::move(plan.error()));
  std::string out;
  out.reserve(4 * index_html.size());
  StringSink sink(out);
  const rewrite::HeadWriter write_head = [head](ByteSink& out) -> Status {
    out.write(head);
    return {};
  };
  budget::MemberBudget budget(budget_bytes);
  auto written =
      rewrite::write_index_html(index_html, files, cover, *plan, write_head, budget, sink);
  if (!written) return fail(std::move(written.error()));
  return out;
}

// The second pass after `plan`, with `head` as the head text and `language`
// on <html>, into `out`.
inline Status write_planned(std::string_view index_html, archive::HtmlzFiles& files,
                            const rewrite::Cover& cover, const rewrite::RewritePlan& plan,
                            std::string_view head, input::DocumentLanguage language,
                            ByteSink& out) {
  const rewrite::HeadWriter write_head = [head](ByteSink& sink) -> Status {
    sink.write(head);
    return {};
  };
  budget::MemberBudget budget;
  return rewrite::write_index_html(index_html, files, cover, plan,
                                   {write_head, std::move(language)}, budget, out);
}

// The headings that the first pass finds, over an empty archive.
inline Result<contents::TableOfContents> headings_of(std::string_view index_html) {
  auto files = memory_htmlz({});
  auto plan = rewrite::plan_index_rewrite(index_html, files, {}, /*with_contents=*/true);
  if (!plan) return fail(std::move(plan.error()));
  return *std::move(plan->contents);
}

}  // namespace tavrel::testing
