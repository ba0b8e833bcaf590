// The program's two standard streams and its exit. A failed write changes
// nothing and is not retried beyond partial writes.
#pragma once

#include <string_view>

namespace tavrel::platform {

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// Ends the process at once with `status`, for the one failure that cannot be
// returned (an internal error); nothing is unwound or flushed beyond the
// streams above, which are unbuffered.
[[noreturn]] void exit_now(int status);

}  // namespace tavrel::platform
