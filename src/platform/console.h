// The program's two standard streams and its exit. A failed write changes
// nothing and is not retried beyond partial writes. A terminal on standard
// error whose locale's encoding is not UTF-8 (LC_ALL=C) gets ASCII only,
// every other character written as "?" (see ascii_lossy).
#pragma once

#include <string_view>

namespace tavrel::platform {

void write_stdout(std::string_view text);
// Erases a shown status line first, so that what follows starts at the left
// edge of a clean line.
void write_stderr(std::string_view text);

// Whether standard error is a terminal (a console), and its width in
// columns, or 0 when that cannot be told.
bool stderr_is_terminal();
int stderr_columns();
// The same for standard output, where the help is written.
bool stdout_is_terminal();
int stdout_columns();

// The status line: one line of progress at the cursor's line of a terminal's
// standard error, replaced by each call ("\r", `line`, then erase to the end
// of the line). `line` must be printable text that fits the width, with no
// line feed; the caller checks that standard error is a terminal. Nothing is
// written while the program is a background job of that terminal.
void show_status_line(std::string_view line);
// Erases the status line if one is shown, and writes nothing otherwise.
// Safe inside a signal handler, which is where an interruption calls it.
void erase_status_line();

// Ends the process at once with `status`, for the one failure that cannot be
// returned (an internal error); nothing is unwound or flushed beyond the
// streams above, which are unbuffered.
[[noreturn]] void exit_now(int status);

}  // namespace tavrel::platform
