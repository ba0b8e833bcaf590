// The terminal's one status line while several books convert, and the
// reports written between its updates: "[7/16 done, 3 running, about 2 min
// left] Dune.mobi: 34%". Every thread of work writes to standard error
// through it, so that no two writes cross. Its texts come from file names
// and from Calibre, so they reach the terminal as printable text only.
//
//   BatchProgress progress(!quiet, plan.size());
//   progress.started(6, "Dune.mobi");
//   progress.show(6, "34% Converting input to HTML...");
//   progress.finished(6);
//   progress.write(report);  // the line goes, the report stays, the next update draws it anew
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::library {

// How far a batch has got.
struct BatchCounts {
  std::size_t done = 0;  // converted, failed or left alone
  std::size_t total = 0;
  std::size_t running = 0;
  std::optional<std::chrono::seconds> left = {};  // none until a conversion has ended
};

// "less than a minute", "about 2 min", "about 1 h 5 min".
std::string time_left_text(std::chrono::seconds left);

// The percentage that Calibre's progress line starts with ("34%"), or
// nothing.
std::string_view calibre_percent(std::string_view calibre_line);

// The status line's text: "[{done}/{total} done, {running} running, {time}
// left] {name}", then ": " and the percentage of Calibre's line when it has
// one.
std::string batch_line(const BatchCounts& counts, std::string_view name,
                       std::string_view calibre_line);

// How long the books not yet done will take, at the pace of those done so
// far: `elapsed` since the batch began, for `finished` conversions of the
// `done`; nothing before the first has finished.
std::optional<std::chrono::seconds> estimate_left(std::chrono::steady_clock::duration elapsed,
                                                  std::size_t finished, std::size_t done,
                                                  std::size_t total);

class BatchProgress {
 public:
  // Draws only when `wanted` and standard error is a terminal that
  // understands escape sequences.
  BatchProgress(bool wanted, std::size_t total);
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;
  ~BatchProgress();

  // Book `index` named `name` begins.
  void started(std::size_t index, std::string_view name);
  // Calibre's latest line for book `index`.
  void show(std::size_t index, std::string_view calibre_line);
  // Book `index` has ended, converted or not.
  void finished(std::size_t index);
  // A book left alone, up to date.
  void skipped();
  // `text` on standard error, below a line that is taken away first.
  void write(std::string_view text);
  void erase();

 private:
  struct Running {
    std::string name;
    std::string percent;
  };
  void draw();  // with the lock held

  std::mutex mutex_;
  bool on_terminal_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::size_t finished_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::map<std::size_t, Running> running_;
  std::size_t shown_ = 0;  // the running book the line names
};

}  // namespace tavrel::library
