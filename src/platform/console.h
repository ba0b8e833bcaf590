// The program's two standard streams. A failed write changes nothing and is
// not retried beyond partial writes.
#pragma once

#include <string_view>

namespace tavrel::platform {

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

}  // namespace tavrel::platform
