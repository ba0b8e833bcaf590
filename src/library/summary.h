// What a run of several books ends with on standard error: how many were
// converted, which failed, and what the search passed over. Its exit status
// follows from the same counts.
//
//   platform::write_stderr(summary_text(outcome));  // "converted 14 of 16 books; 2 failed: ..."
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/book_search.h"

namespace tavrel::library {

struct BatchOutcome {
  std::size_t books = 0;       // every book of the run
  std::size_t converted = 0;   // written by this run where there was no output
  std::size_t updated = 0;     // an output older than its book, replaced (--skip-existing)
  std::size_t up_to_date = 0;  // left alone by --skip-existing
  // The books and the folders that failed, in the order of the run.
  std::vector<std::filesystem::path> failed = {};
  std::array<std::size_t, kPassedOverReasons> passed_over = {};
  // Where every failure's report was written, when it was.
  std::optional<std::filesystem::path> failure_log = {};
  bool index_failed = false;     // --index was given and the page could not be written
  bool log_failed = false;       // the failure log could not be written (its report said so)
  bool calibre_missing = false;  // Calibre could not run: the batch stopped at its first book
};

// The most failed books the summary names; their reports came before it.
inline constexpr std::size_t kFailuresNamed = 10;

// The summary's lines. The first: "converted 14 of 16 books; 2 failed:
// "a.epub", "b.mobi"", with ", 1 updated" and ", 3 already up to date"
// after the count when there were such books, "and N more" after the first
// kFailuresNamed failures, and the failure log's path. Then a line for each
// reason the search passed files over: "passed over 2 PDF or AZW4 files,
// which tavrel refuses".
std::string summary_text(const BatchOutcome& outcome);

// What the line "passed over ..." says for `count` files passed over for
// `reason`.
std::string passed_over_text(PassedOver reason, std::size_t count);

// 0 when nothing failed (no book, no folder, nor the index page or the
// failure log), else 1.
int exit_status(const BatchOutcome& outcome);

// What an interruption leaves on standard error: "stopped: 7 of 16
// converted; run the same command with --skip-existing to go on".
std::string stopped_text(std::size_t done, std::size_t total);

}  // namespace tavrel::library
