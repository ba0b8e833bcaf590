// What a run of several books ends with on standard error: how many were
// converted, and which failed. Its exit status follows from the same counts.
//
//   platform::write_stderr(summary_text(outcome));  // "converted 14 of 16 books; 2 failed: ..."
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrel::library {

struct BatchOutcome {
  std::size_t books = 0;                           // every book of the run
  std::size_t converted = 0;                       // written by this run
  std::size_t up_to_date = 0;                      // left alone by --skip-existing
  std::vector<std::filesystem::path> failed = {};  // in the order of the run
  bool index_failed = false;  // --index was given and the page could not be written
};

// The most failed books the summary names; their reports came before it.
inline constexpr std::size_t kFailuresNamed = 10;

// One line: "converted 14 of 16 books; 2 failed: "a.epub", "b.mobi"", with
// ", 3 already up to date" after the count when books were skipped and "and
// N more" after the first kFailuresNamed failed books.
std::string summary_text(const BatchOutcome& outcome);

// 0 when no book failed (nor the index page), else 1.
int exit_status(const BatchOutcome& outcome);

}  // namespace tavrel::library
