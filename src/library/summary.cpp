/*
 * Turns the outcome of a batch into its closing line and its exit status. Parts that have nothing
 * to report are left out, so a run without trouble reads "converted 3 of 3 books".
 */
#include "library/summary.h"

#include <fmt/format.h>

#include "base/path_quote.h"

namespace tavrel::library {

std::string summary_text(const BatchOutcome& outcome) {
  std::string text = fmt::format("converted {} of {} book{}", outcome.converted, outcome.books,
                                 outcome.books == 1 ? "" : "s");
  if (outcome.up_to_date > 0) text += fmt::format(", {} already up to date", outcome.up_to_date);
  if (!outcome.failed.empty()) {
    text += fmt::format("; {} failed: ", outcome.failed.size());
    // Names at most kFailuresNamed books to keep the line short; the count before them covers all
    // failures.
    for (std::size_t i = 0; i < outcome.failed.size() && i < kFailuresNamed; ++i) {
      if (i > 0) text += ", ";
      text += quoted(outcome.failed[i]);
    }
    if (outcome.failed.size() > kFailuresNamed)
      text += fmt::format(" and {} more", outcome.failed.size() - kFailuresNamed);
  }
  if (outcome.index_failed) text += "; the index page was not written";
  text += '\n';
  return text;
}

// A single failed book or an unwritten index page is enough for 1; books skipped as up to date do
// not count against the run.
int exit_status(const BatchOutcome& outcome) {
  return outcome.failed.empty() && !outcome.index_failed ? 0 : 1;
}

}  // namespace tavrel::library
