/*
 * Joins output pieces in a buffer kept between calls, tests each line once its newline arrives,
 * and hands back the newest match.
 */
#include "calibre/calibre_progress.h"

namespace tavrel::calibre {

bool is_progress_line(std::string_view line) {
  std::size_t digits = 0;
  int percent = 0;
  // Reading stops after a fourth digit, so percent cannot overflow, yet "1000%" is still seen as
  // too long.
  while (digits < line.size() && digits < 4 && line[digits] >= '0' && line[digits] <= '9')
    percent = percent * 10 + (line[digits++] - '0');
  if (digits == 0 || digits > 3 || percent > 100) return false;
  return line.substr(digits).starts_with("% ") && line.size() > digits + 2;
}

std::optional<std::string> CalibreProgress::take(std::string_view piece) {
  std::optional<std::string> last;
  while (!piece.empty()) {
    const std::size_t end = piece.find('\n');
    const std::string_view part = piece.substr(0, end);
    if (line_.size() < kLongestLine) line_.append(part.substr(0, kLongestLine - line_.size()));
    // The unfinished line stays in line_ for the next call to continue.
    if (end == std::string_view::npos) break;
    piece.remove_prefix(end + 1);
    std::string_view line = line_;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (is_progress_line(line)) last = std::string(line);
    line_.clear();
  }
  return last;
}

}  // namespace tavrel::calibre
