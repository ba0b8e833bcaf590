/*
 * Keeps the counts of a batch and redraws one status line from them. The free functions build the
 * texts and hold no state; BatchProgress guards its counts, the map of running books and its
 * terminal output with one mutex. Starting, advancing or ending a book updates the state and draws
 * under the same lock, so a line matches the counts it was made from. The mutex is not recursive:
 * code that holds it may call draw, but not erase or write.
 */
#include "library/batch_progress.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "calibre/progress_line.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace tavrel::library {
namespace {

constexpr std::size_t kDefaultColumns = 80;

}  // namespace

std::string time_left_text(std::chrono::seconds left) {
  // Rounded up to whole minutes: 61 seconds give 2 min, and 3541 seconds already give 60 minutes,
  // thus "about 1 h".
  const auto minutes = (left.count() + 59) / 60;
  if (left.count() < 60) return "less than a minute";
  if (minutes < 60) return fmt::format("about {} min", minutes);
  if (minutes % 60 == 0) return fmt::format("about {} h", minutes / 60);
  return fmt::format("about {} h {} min", minutes / 60, minutes % 60);
}

std::string_view calibre_percent(std::string_view calibre_line) {
  std::size_t digits = 0;
  while (digits < calibre_line.size() && digits < 3 && is_ascii_digit(calibre_line[digits]))
    ++digits;
  // The sign must follow one to three digits at the very start: "34% Converting" gives "34%",
  // while "1000%" and "34" give nothing.
  if (digits == 0 || digits >= calibre_line.size() || calibre_line[digits] != '%') return {};
  return calibre_line.substr(0, digits + 1);
}

std::string batch_line(const BatchCounts& counts, std::string_view name,
                       std::string_view calibre_line) {
  std::string line =
      fmt::format("[{}/{} done, {} running", counts.done, counts.total, counts.running);
  if (counts.left) line += fmt::format(", {} left", time_left_text(*counts.left));
  line += "]";
  if (!name.empty()) line += fmt::format(" {}", name);
  if (const std::string_view percent = calibre_percent(calibre_line); !percent.empty())
    line += fmt::format(": {}", percent);
  return line;
}

std::optional<std::chrono::seconds> estimate_left(std::chrono::steady_clock::duration elapsed,
                                                  std::size_t finished, std::size_t done,
                                                  std::size_t total) {
  if (finished == 0 || done >= total) return std::nullopt;
  // Skipped books count in done but not in finished, so they do not quicken the pace. With 2
  // conversions finished after 120 s and 6 of 10 books done, 4 are left at 60 s each: 240 s. As
  // elapsed is the batch's own time, conversions running side by side are already allowed for.
  const auto each = elapsed / finished;
  return std::chrono::duration_cast<std::chrono::seconds>(each * (total - done));
}

BatchProgress::BatchProgress(bool wanted, std::size_t total)
    : on_terminal_(wanted && platform::stderr_is_terminal() && platform::get_env("TERM") != "dumb"),
      total_(total) {}

BatchProgress::~BatchProgress() { erase(); }

void BatchProgress::started(std::size_t index, std::string_view name) {
  const std::lock_guard lock(mutex_);
  running_[index] = {std::string(name), {}};
  shown_ = index;
  draw();
}

void BatchProgress::show(std::size_t index, std::string_view calibre_line) {
  const std::lock_guard lock(mutex_);
  auto at = running_.find(index);
  // A line that comes after its book has ended must not bring the book back.
  if (at == running_.end()) return;
  const std::string_view percent = calibre_percent(calibre_line);
  // Lines without a percentage leave the last one standing.
  if (percent.empty()) return;
  at->second.percent = std::string(percent);
  shown_ = index;
  draw();
}

void BatchProgress::finished(std::size_t index) {
  const std::lock_guard lock(mutex_);
  running_.erase(index);
  ++done_;
  ++finished_;
  // The line moves on to the running book with the lowest index.
  if (shown_ == index && !running_.empty()) shown_ = running_.begin()->first;
  draw();
}

void BatchProgress::skipped() {
  const std::lock_guard lock(mutex_);
  // Nothing is drawn here; the next update of a running book shows the new count.
  ++done_;
}

void BatchProgress::draw() {
  if (!on_terminal_ || running_.empty()) return;
  const auto shown = running_.find(shown_);
  const Running& book = shown != running_.end() ? shown->second : running_.begin()->second;
  const BatchCounts counts{
      .done = done_,
      .total = total_,
      .running = running_.size(),
      .left = estimate_left(std::chrono::steady_clock::now() - start_, finished_, done_, total_)};
  const int columns = platform::stderr_columns();
  // The last column stays free, as for one book's line.
  const std::size_t width = (columns > 0 ? static_cast<std::size_t>(columns) : kDefaultColumns) - 1;
  const std::string text =
      calibre::terminal_line(batch_line(counts, book.name, book.percent), width);
  if (!text.empty()) platform::show_status_line(text);
}

void BatchProgress::write(std::string_view text) {
  const std::lock_guard lock(mutex_);
  platform::write_stderr(text);
}

void BatchProgress::erase() {
  const std::lock_guard lock(mutex_);
  if (on_terminal_) platform::erase_status_line();
}

}  // namespace tavrel::library
