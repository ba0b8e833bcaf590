// The pieces of running a child that process_posix.cpp and fork_server_posix.cpp
// share: the lookup of the program, the start in a process group of its own,
// and the wait for the child's end with both of its pipes drained. For those
// two files only.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/process.h"

namespace tavrel::platform {

// Closes the descriptor it holds, once.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset();
  int* out() { return &fd_; }

 private:
  int fd_ = -1;
};

// The path to execute for `program`, or the error number of the lookup. A
// name with "/" is used as it is; a bare name is searched in `path_variable`
// (the child's PATH, not ours), an empty entry meaning the current directory
// as execvp has it.
std::optional<std::string> find_program(const std::string& program,
                                        const std::optional<std::string>& path_variable,
                                        int* error_number);

// The argument and environment vectors of execve for `child`, pointing into
// texts of their own; argv[0] is the program as given.
class ExecStrings {
 public:
  explicit ExecStrings(const ProcessRequest& child);
  ExecStrings(const ExecStrings&) = delete;
  ExecStrings& operator=(const ExecStrings&) = delete;
  std::vector<char*>& argv() { return argv_; }
  std::vector<char*>& envp() { return envp_; }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// The PATH of an explicit environment, if it has one.
std::optional<std::string> path_of(const std::vector<std::pair<std::string, std::string>>& env);

// The descriptor that a child's control channel has in the child.
inline constexpr int kControlFd = 3;

// Starts `executable` in a process group of its own with the null device as
// standard input, `out_fd` and `err_fd` as its standard output and error and,
// when `control_fd` is not negative, that descriptor as its kControlFd. With
// `dies_with_thread` it dies with the thread that starts it (on Linux: the
// parent-death signal goes with the thread, not the process). Returns 0, or
// the error number of what failed in the child.
int spawn(pid_t* pid, const std::string& executable, std::vector<char*>& argv,
          std::vector<char*>& envp, int out_fd, int err_fd, const sigset_t& mask,
          int control_fd = -1, bool dies_with_thread = true);

// Whether `pid` has exited, without reaping it; with `block`, waits until it
// has.
[[nodiscard]] Result<bool> child_exited(pid_t pid, bool block);

// Reaps `pid`, which has exited, and returns its status.
[[nodiscard]] Result<int> reap(pid_t pid);

// What follows the start of a child `pid` that holds the write ends of the
// two pipes whose read ends are given (ours closed already): both drained
// until it has exited, then its end taken from the interruption handling
// (and so from the guardian's view) and the child reaped.
[[nodiscard]] Result<ProcessOutput> wait_for_child(
    pid_t pid, Descriptor out_read, Descriptor err_read,
    const std::function<void(std::string_view)>& on_stdout);

}  // namespace tavrel::platform
