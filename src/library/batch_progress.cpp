/*
 * Keeps one status line on standard error and passes reports through the same mutex, so updates
 * and reports from several threads take turns. Whether the line is drawn is decided once, in the
 * constructor; write prints either way. The destructor erases the line, so none is left behind
 * when the run ends early.
 */
#include "library/batch_progress.h"

#include <fmt/format.h>

#include "calibre/progress_line.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace tavrel::library {
namespace {

constexpr std::size_t kDefaultColumns = 80;

}  // namespace

std::string batch_line(std::size_t number, std::size_t total, std::string_view name,
                       std::string_view calibre_line) {
  std::string line = fmt::format("[{}/{}] {}", number, total, name);
  if (!calibre_line.empty()) line += fmt::format(": {}", calibre_line);
  return line;
}

BatchProgress::BatchProgress(bool wanted, std::size_t total)
    : on_terminal_(wanted && platform::stderr_is_terminal() && platform::get_env("TERM") != "dumb"),
      total_(total) {}

BatchProgress::~BatchProgress() { erase(); }

void BatchProgress::show(std::size_t index, std::string_view name, std::string_view calibre_line) {
  if (!on_terminal_) return;
  // Asked anew at each update, so a resized terminal is followed; a count of 0 or less falls back
  // to 80, leaving 79 to use.
  const int columns = platform::stderr_columns();
  // The last column stays free, as for one book's line.
  const std::size_t width = (columns > 0 ? static_cast<std::size_t>(columns) : kDefaultColumns) - 1;
  // Built before the lock is taken, so formatting holds up no other thread.
  const std::string text =
      calibre::terminal_line(batch_line(index + 1, total_, name, calibre_line), width);
  const std::lock_guard lock(mutex_);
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
