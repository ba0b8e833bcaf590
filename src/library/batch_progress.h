// The terminal's one status line while several books convert, and the
// reports written between its updates: "[7/16] Dune.mobi: 34% Converting
// input to HTML...". Every thread of work writes to standard error through
// it, so that no two writes cross. Its texts come from file names and from
// Calibre, so they reach the terminal as printable text only.
//
//   BatchProgress progress(!quiet, plan.size());
//   progress.show(6, "Dune.mobi", "34% Converting input to HTML...");
//   progress.write(report);  // the line goes, the report stays, the next show draws it anew
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace tavrel::library {

// The status line's text: "[{number}/{total}] {name}", then ": " and
// Calibre's line when there is one.
std::string batch_line(std::size_t number, std::size_t total, std::string_view name,
                       std::string_view calibre_line);

class BatchProgress {
 public:
  // Draws only when `wanted` and standard error is a terminal that
  // understands escape sequences.
  BatchProgress(bool wanted, std::size_t total);
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;
  ~BatchProgress();

  // The line for book `index` (counted from 0) named `name`, with Calibre's
  // latest line for it.
  void show(std::size_t index, std::string_view name, std::string_view calibre_line = {});
  // `text` on standard error, below a line that is taken away first.
  void write(std::string_view text);
  void erase();

 private:
  std::mutex mutex_;
  bool on_terminal_;
  std::size_t total_;
};

}  // namespace tavrel::library
