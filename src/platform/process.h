// Running a child process with an explicit argument list and environment,
// standard input from the null device and both output streams captured.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tavrel::platform {

// What to run: the program, its arguments and its whole environment.
struct ProcessRequest {
  // A name without "/" is looked up in the PATH of `environment`.
  std::string program;
  std::vector<std::string> arguments;  // without the program itself
  // The child's whole environment; nothing else is passed on.
  std::vector<std::pair<std::string, std::string>> environment;
  // When set, sees each piece of standard output as it arrives, in order and
  // on the thread that called run_process; the pieces together are
  // stdout_bytes. It must not throw.
  std::function<void(std::string_view)> on_stdout;
};

struct ProcessOutput {
  enum class End { Exited, Signalled };
  End end = End::Exited;
  int code = 0;  // the exit status, or the signal number
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Fails only when the child cannot be started or waited for.
[[nodiscard]] Result<ProcessOutput> run_process(const ProcessRequest& child);

// The file that run_process starts for `child`, its program looked up as
// run_process looks it up; fails as run_process would for one not found.
[[nodiscard]] Result<std::filesystem::path> program_file(const ProcessRequest& child);

// Name of a signal for messages, e.g. "SIGKILL".
std::string signal_name(int signal_number);

}  // namespace tavrel::platform
