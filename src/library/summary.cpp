/*
 * Turns the counts of a finished or interrupted batch into text for the user and into the exit
 * status. summary_text builds one line out of optional clauses, then adds a line for each nonzero
 * entry of passed_over, worded by passed_over_text. exit_status reads the same BatchOutcome
 * separately, so a new kind of failure has to be added to both.
 */
#include "library/summary.h"

#include <fmt/format.h>

#include "base/path_quote.h"

namespace tavrel::library {
namespace {

// The number and the noun, in the plural unless one.
std::string counted(std::size_t count, std::string_view one, std::string_view several) {
  // Zero takes the plural too: "0 books", "1 book", "2 books".
  return fmt::format("{} {}", count, count == 1 ? one : several);
}

}  // namespace

std::string passed_over_text(PassedOver reason, std::size_t count) {
  switch (reason) {
    case PassedOver::Refused:
      return fmt::format("{}, which tavrel refuses",
                         counted(count, "PDF or AZW4 file", "PDF or AZW4 files"));
    case PassedOver::PlainText:
      return counted(count, "plain text file", "plain text files");
    case PassedOver::Markdown:
      return counted(count, "Markdown file", "Markdown files");
    case PassedOver::CalibreFile:
      return counted(count, "Calibre .opf file", "Calibre .opf files");
    case PassedOver::WebPage:
      return fmt::format("{} (.html, .htm, .xhtml)", counted(count, "web page", "web pages"));
    case PassedOver::OwnOutput:
      return counted(count, "output of tavrel", "outputs of tavrel");
    case PassedOver::Hidden:
      return counted(count, "hidden file or folder", "hidden files and folders");
    case PassedOver::FolderLink:
      return counted(count, "link to a folder", "links to folders");
    case PassedOver::OtherType:
      return fmt::format("{} of a type that Calibre does not read",
                         counted(count, "file", "files"));
    case PassedOver::NotAFile:
      return fmt::format("{} (a device, a pipe, a socket or a broken link)",
                         counted(count, "entry that is no file", "entries that are no files"));
  }
  // The switch has no default, so a value that is none of its cases ends here with an empty text.
  return {};
}

std::string summary_text(const BatchOutcome& outcome) {
  std::string text =
      fmt::format("converted {} of {}", outcome.converted, counted(outcome.books, "book", "books"));
  // These books are outside the converted count: three replaced outputs and nothing else give
  // "converted 0 of 3 books, 3 updated".
  if (outcome.updated > 0) text += fmt::format(", {} updated", outcome.updated);
  if (outcome.up_to_date > 0) text += fmt::format(", {} already up to date", outcome.up_to_date);
  if (outcome.calibre_missing)
    text += "; stopped at the first book, as Calibre's ebook-convert could not run";
  // When Calibre is missing, the clause above stands in for this list, even if failed holds paths.
  if (!outcome.failed.empty() && !outcome.calibre_missing) {
    text += fmt::format("; {} failed: ", outcome.failed.size());
    for (std::size_t i = 0; i < outcome.failed.size() && i < kFailuresNamed; ++i) {
      if (i > 0) text += ", ";
      text += quoted(outcome.failed[i]);
    }
    // With 12 failures the loop names ten and this adds " and 2 more"; with exactly ten it adds
    // nothing.
    if (outcome.failed.size() > kFailuresNamed)
      text += fmt::format(" and {} more", outcome.failed.size() - kFailuresNamed);
  }
  if (outcome.failure_log) text += fmt::format(" (reports in {})", quoted(*outcome.failure_log));
  if (outcome.index_failed) text += "; the index page was not written";
  text += '\n';
  // The index doubles as the enumerator's value, so the PassedOver values must run from 0 without
  // gaps.
  for (std::size_t reason = 0; reason < kPassedOverReasons; ++reason) {
    if (outcome.passed_over[reason] == 0) continue;
    text += fmt::format("passed over {}\n", passed_over_text(static_cast<PassedOver>(reason),
                                                             outcome.passed_over[reason]));
  }
  return text;
}

int exit_status(const BatchOutcome& outcome) {
  // log_failed counts here although summary_text does not mention it.
  const bool any_failed = !outcome.failed.empty() || outcome.index_failed || outcome.log_failed ||
                          outcome.calibre_missing;
  return any_failed ? 1 : 0;
}

std::string stopped_text(std::size_t done, std::size_t total) {
  return fmt::format(
      "stopped: {} of {} converted; run the same command with --skip-existing to go on\n", done,
      total);
}

}  // namespace tavrel::library
