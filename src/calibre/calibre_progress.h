// Calibre's progress among its log on standard output: whole lines such as
// "34% Converting input to HTML...", found while the output arrives in
// pieces of any size.
//
//   CalibreProgress progress;
//   if (auto line = progress.take(piece)) show(*line);  // for each piece
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::calibre {

// Whether `line` (without its line end) is a progress line: a percentage
// from 0 to 100 at its very start, "% " and some text.
bool is_progress_line(std::string_view line);

class CalibreProgress {
 public:
  // Takes the next piece of standard output and returns the last progress
  // line that it completes, if any, without its line end.
  std::optional<std::string> take(std::string_view piece);

  // How much of one line is kept: far more than a terminal shows.
  static constexpr std::size_t kLongestLine = 4096;

 private:
  std::string line_;  // the line so far, its first kLongestLine bytes
};

}  // namespace tavrel::calibre
