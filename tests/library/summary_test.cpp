/*
 * Checks the closing report of a batch run and the exit status that goes with it. A BatchOutcome
 * carries the counts and names gathered during the run; summary_text turns it into the lines shown
 * to the user, and exit_status reduces the same outcome to 0 or 1. The text for an interrupted run
 * comes from stopped_text, which needs just two counts.
 */
#include "library/summary.h"

#include <gtest/gtest.h>

namespace tavrel::library {
namespace {

TEST(Summary, SaysWhatWasConvertedAndNamesTheFailures) {
  struct Case {
    std::string_view name;
    BatchOutcome outcome;
    std::string_view want;
    int status;
  };
  // Fields not named in a case keep their defaults, so each row shows what alone changes the text.
  // The status is 1 for a failed book, a missing Calibre or an unwritten log, and 0 for a run that
  // found no books. The noun follows the total and not the number converted: "0 of 1 book", but "1
  // of 16 books".
  const Case cases[] = {
      {"all", {.books = 16, .converted = 16}, "converted 16 of 16 books\n", 0},
      {"one", {.books = 1, .converted = 1}, "converted 1 of 1 book\n", 0},
      {"none found", {}, "converted 0 of 0 books\n", 0},
      {"two failed",
       {.books = 16, .converted = 14, .failed = {"a.epub", "SF/b \"x\".mobi"}},
       "converted 14 of 16 books; 2 failed: \"a.epub\", \"SF/b \\\"x\\\".mobi\"\n",
       1},
      {"up to date",
       {.books = 16, .converted = 3, .up_to_date = 13},
       "converted 3 of 16 books, 13 already up to date\n",
       0},
      {"updated",
       {.books = 16, .converted = 1, .updated = 2, .up_to_date = 13},
       "converted 1 of 16 books, 2 updated, 13 already up to date\n",
       0},
      {"up to date and failed",
       {.books = 4, .converted = 1, .up_to_date = 2, .failed = {"c.epub"}},
       "converted 1 of 4 books, 2 already up to date; 1 failed: \"c.epub\"\n",
       1},
      {"a control character in a name",
       {.books = 1, .failed = {"a\tb.epub"}},
       "converted 0 of 1 book; 1 failed: \"a\\tb.epub\"\n",
       1},
      {"a folder without books",
       {.failed = {"Empty"}},
       "converted 0 of 0 books; 1 failed: \"Empty\"\n",
       1},
      {"with the failure log",
       {.books = 2, .converted = 1, .failed = {"a.epub"}, .failure_log = "Out/tavrel-failures.log"},
       "converted 1 of 2 books; 1 failed: \"a.epub\" (reports in \"Out/tavrel-failures.log\")\n",
       1},
      {"Calibre missing",
       {.books = 9, .calibre_missing = true},
       "converted 0 of 9 books; stopped at the first book, as Calibre's ebook-convert could not "
       "run\n",
       1},
      {"the log not written", {.books = 1, .log_failed = true}, "converted 0 of 1 book\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Names appear quoted and escaped, so a tab in a file name is shown as \t and cannot disturb
    // the line.
    EXPECT_EQ(summary_text(c.outcome), c.want);
    EXPECT_EQ(exit_status(c.outcome), c.status);
  }
}

TEST(Summary, NamesTheFirstTenFailuresAndCountsTheRest) {
  BatchOutcome outcome{.books = 12, .converted = 0, .up_to_date = 0, .failed = {}};
  // Twelve names, "0" to "11", pass the limit of ten by two: "10" and "11" are not named but
  // counted in "and 2 more".
  for (int i = 0; i < 12; ++i) outcome.failed.push_back(std::to_string(i));
  EXPECT_EQ(summary_text(outcome),
            "converted 0 of 12 books; 12 failed: \"0\", \"1\", \"2\", \"3\", \"4\", \"5\", \"6\", "
            "\"7\", \"8\", \"9\" and 2 more\n");
}

TEST(Summary, ALinePerReasonFilesWerePassedOver) {
  BatchOutcome outcome{.books = 3, .converted = 3};
  // The counts are indexed by the reason's enumerator. A reason with a count gets a line of its
  // own after the summary, with singular or plural wording by its own count: 1 gives "file", 2
  // gives "files".
  outcome.passed_over[static_cast<std::size_t>(PassedOver::Refused)] = 2;
  outcome.passed_over[static_cast<std::size_t>(PassedOver::PlainText)] = 1;
  outcome.passed_over[static_cast<std::size_t>(PassedOver::OwnOutput)] = 3;
  EXPECT_EQ(summary_text(outcome),
            "converted 3 of 3 books\n"
            "passed over 2 PDF or AZW4 files, which tavrel refuses\n"
            "passed over 1 plain text file\n"
            "passed over 3 outputs of tavrel\n");
  // Files passed over are not failures and leave the status at 0.
  EXPECT_EQ(exit_status(outcome), 0);
}

TEST(Summary, WhatAnInterruptionSays) {
  // The first number is the books converted so far, the second the total of the run.
  EXPECT_EQ(stopped_text(7, 16),
            "stopped: 7 of 16 converted; run the same command with --skip-existing to go on\n");
}

}  // namespace
}  // namespace tavrel::library
