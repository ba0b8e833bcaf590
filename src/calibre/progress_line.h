// The line that shows Calibre's progress while it converts, on a terminal's
// standard error only, and gone again by the time the program ends. Its text
// comes from Calibre's output, which can carry a book's title, so it reaches
// the terminal only as printable text: no escape sequence of a book's can.
//
//   ProgressLine progress(!quiet);
//   auto calibre = run_ebook_convert(program, book, htmlz, progress.observer());
//   progress.erase();
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tavrel::calibre {

// `text` as one terminal line of at most `columns` columns: invalid UTF-8
// becomes U+FFFD, escape sequences, control characters and invisible format
// characters are dropped, a tab becomes a space, and the rest is cut after
// the last whole character that fits (an East Asian wide one takes two
// columns).
std::string terminal_line(std::string_view text, std::size_t columns);

// While it lives, the progress lines of the conversions on this thread go to
// `to` and not to the terminal: several conversions at once share one line,
// which their batch draws.
//
//   ProgressRoute route([&](std::string_view line) { batch_line.show(book, line); });
//   std::move(command).run();  // its ProgressLine hands each line to the route
class ProgressRoute {
 public:
  explicit ProgressRoute(std::function<void(std::string_view)> to);
  ProgressRoute(const ProgressRoute&) = delete;
  ProgressRoute& operator=(const ProgressRoute&) = delete;
  ~ProgressRoute();
};

class ProgressLine {
 public:
  // Shows anything only when `wanted` and standard error is a terminal that
  // understands escape sequences (not TERM=dumb); with a ProgressRoute on
  // this thread, hands the lines to it when `wanted`, and draws nothing.
  explicit ProgressLine(bool wanted);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { erase(); }

  // Puts Calibre's progress line `line` in place of the one shown.
  void show(std::string_view line);
  // Takes the line off the screen; a later show puts one back.
  void erase();

  // What run_ebook_convert calls with each progress line; empty (nothing to
  // do) when nothing is shown.
  std::function<void(std::string_view)> observer();

 private:
  bool on_terminal_;
  const std::function<void(std::string_view)>* route_ = nullptr;
};

}  // namespace tavrel::calibre
