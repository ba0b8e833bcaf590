// The child is started with posix_spawn on a resolved path, never through a
// shell, so no character of a path or argument can change what runs. Its two
// output pipes are drained together with poll() so that a child filling one
// pipe while we wait on the other cannot block, and the child's own exit ends
// the wait, whoever else still holds the pipes. It leads a process group of
// its own, which the program's guardian ends should this process die while
// the child runs (see guardian_posix.h).
#include "platform/process_posix.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/interrupt_posix.h"
#include "platform/process.h"

namespace tavrel::platform {
namespace {

// How often the child's exit is looked at while its pipes stay open.
constexpr int kExitCheckMs = 50;

bool is_executable_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace

void Descriptor::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

ExecStrings::ExecStrings(const ProcessRequest& child) {
  strings_.reserve(1 + child.arguments.size() + child.environment.size());
  strings_.push_back(child.program);
  strings_.insert(strings_.end(), child.arguments.begin(), child.arguments.end());
  for (const auto& [name, value] : child.environment) strings_.push_back(name + "=" + value);
  const std::size_t arguments = 1 + child.arguments.size();
  for (std::size_t i = 0; i < strings_.size(); ++i)
    (i < arguments ? argv_ : envp_).push_back(strings_[i].data());
  argv_.push_back(nullptr);
  envp_.push_back(nullptr);
}

std::optional<std::string> path_of(const std::vector<std::pair<std::string, std::string>>& env) {
  std::optional<std::string> path_variable;
  for (const auto& [name, value] : env) {
    if (name == "PATH") path_variable = value;
  }
  return path_variable;
}

std::optional<std::string> find_program(const std::string& program,
                                        const std::optional<std::string>& path_variable,
                                        int* error_number) {
  *error_number = ENOENT;
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) return program;

  std::string search;
  if (path_variable) {
    search = *path_variable;
  } else {
    const std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
    search.resize(n > 0 ? n - 1 : 0);
    if (n > 0) ::confstr(_CS_PATH, search.data(), n);
  }
  std::string_view rest = search;
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
    candidate += '/';
    candidate += program;
    if (is_executable_file(candidate)) return candidate;
    if (::access(candidate.c_str(), F_OK) == 0) *error_number = EACCES;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

Result<bool> child_exited(pid_t pid, bool block) {
  for (;;) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0) return info.si_pid != 0;
    if (errno != EINTR) return fail(os_error(errno));
  }
}

Result<int> reap(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return fail(os_error(errno));
  }
}

namespace {

// Appends what `fd` holds right now, and no more: a grandchild may keep
// writing, or keep the pipe open for ever. The count is taken first, so all
// that the child wrote before its exit (already in the pipe) is read.
Status read_pending(int fd, std::string& sink, std::span<char> buffer) {
  int pending = 0;
  const bool counted = ::ioctl(fd, FIONREAD, &pending) == 0;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(os_error(errno));
  std::size_t left = counted ? static_cast<std::size_t>(std::max(pending, 0)) : SIZE_MAX;
  while (left > 0) {
    const ssize_t n = ::read(fd, buffer.data(), std::min(left, buffer.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      return fail(os_error(errno));
    }
    sink.append(buffer.data(), static_cast<std::size_t>(n));
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

// Reads both pipes at the same time until the child `pid` has exited and
// what it wrote is read, showing each piece of standard output to
// `on_stdout`. Normally the pipes end with the child; when a grandchild keeps
// them open, the child's exit is noticed by looking at it every
// kExitCheckMs. The child is left exited but not reaped.
Status collect(pid_t pid, int out_fd, int err_fd, std::string& out, std::string& err,
               const std::function<void(std::string_view)>& on_stdout) {
  std::array<pollfd, 2> fds = {pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&out, &err};
  std::array<char, 65536> buffer;
  int open_count = 2;
  for (;;) {
    if (open_count == 0) {
      // Both pipes ended: the child is ending, or has ended.
      auto exited = child_exited(pid, true);
      if (!exited) return fail(std::move(exited.error()));
      return {};
    }
    if (::poll(fds.data(), fds.size(), kExitCheckMs) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return fail(os_error(errno));
      }
      if (n == 0) {
        // A negative descriptor makes poll() skip the entry.
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      const std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
      if (i == 0 && on_stdout) on_stdout(piece);
      sinks[i]->append(piece);
    }
    auto exited = child_exited(pid, false);
    if (!exited) return fail(std::move(exited.error()));
    if (*exited) break;
  }
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].fd < 0) continue;
    const std::size_t seen = sinks[i]->size();
    if (auto read = read_pending(fds[i].fd, *sinks[i], buffer); !read) return read;
    if (i == 0 && on_stdout && sinks[i]->size() > seen)
      on_stdout(std::string_view(*sinks[i]).substr(seen));
  }
  return {};
}

}  // namespace

// Starts the child in a process group of its own, so that an interruption
// can end it with everything it started. fork and exec rather than
// posix_spawn, for the one step between them that posix_spawn lacks: on
// Linux the child dies with this process (the parent-death signal), checked
// once set, so that not even a parent killed at once can leave it running.
// The child gets the signal mask from before the interruptions were held, no
// handler of ours, and SIGPIPE and SIGXFSZ at their default: the program
// ignores them, and an ignored signal would pass on through exec. Returns 0,
// or the error number of what failed in the child.
// NOTE: between fork and exec only what is safe after fork runs: system
// calls on prepared data, no allocation.
int spawn(pid_t* pid, const std::string& executable, std::vector<char*>& argv,
          std::vector<char*>& envp, int out_fd, int err_fd, const sigset_t& mask, int control_fd,
          bool dies_with_thread) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return e;
  }
  if (child == 0) {
    ::close(report[0]);
    const auto give_up = [&](int e) {
      while (::write(report[1], &e, sizeof e) < 0 && errno == EINTR) {
      }
      ::_exit(127);
    };
#ifdef __linux__
    if (dies_with_thread && ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(errno);
    // The parent may have died before the signal was asked for.
    if (::getppid() != parent) ::_exit(127);
#endif
    if (::setpgid(0, 0) != 0) give_up(errno);
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
      struct sigaction current;
      if (s == SIGKILL || s == SIGSTOP || ::sigaction(s, nullptr, &current) != 0) continue;
      const bool ours = current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
      if (ours || s == SIGPIPE || s == SIGXFSZ) ::sigaction(s, &fallback, nullptr);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0) give_up(errno);
    if (::dup2(null, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
        ::dup2(err_fd, STDERR_FILENO) < 0)
      give_up(errno);
    // dup2 onto itself would leave the descriptor to close at exec.
    if (control_fd >= 0 && (control_fd == kControlFd ? ::fcntl(control_fd, F_SETFD, 0)
                                                     : ::dup2(control_fd, kControlFd)) < 0)
      give_up(errno);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    ::execve(executable.c_str(), argv.data(), envp.data());
    give_up(errno);
  }
  ::close(report[1]);
  int e = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof e) || n < 0) {
    // Exec failed: the child has ended, or ends now.
    int status;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return n < 0 ? EIO : e;
  }
  *pid = child;
  return 0;
}

Result<ProcessOutput> wait_for_child(pid_t pid, Descriptor out_read, Descriptor err_read,
                                     const std::function<void(std::string_view)>& on_stdout) {
  ProcessOutput output;
  Status collected = collect(pid, out_read.get(), err_read.get(), output.stdout_bytes,
                             output.stderr_bytes, on_stdout);
  // Closing our ends lets a child still writing get SIGPIPE instead of
  // blocking forever when reading failed.
  out_read.reset();
  err_read.reset();
  // Without its pipes the child ends soon, if it has not already.
  if (!collected) (void)child_exited(pid, true);
  clear_end_on_interrupt(pid);
  auto status = reap(pid);
  if (!collected) return fail(Error(collected.error()));
  if (!status) return fail(std::move(status.error()));

  if (WIFSIGNALED(*status)) {
    output.end = ProcessOutput::End::Signalled;
    output.code = WTERMSIG(*status);
  } else {
    output.end = ProcessOutput::End::Exited;
    output.code = WEXITSTATUS(*status);
  }
  return output;
}

Result<ProcessOutput> run_process(const ProcessRequest& child) {
  int lookup_error = 0;
  const auto executable = find_program(child.program, path_of(child.environment), &lookup_error);
  if (!executable) return fail(os_error(lookup_error));
  ExecStrings exec(child);

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(os_error(errno));
  Descriptor out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(os_error(errno));
  Descriptor err_read(err_pipe[0]), err_write(err_pipe[1]);

  pid_t pid = -1;
  {
    const InterruptsHeld held;
    const int e = spawn(&pid, *executable, exec.argv(), exec.envp(), out_write.get(),
                        err_write.get(), held.previous_mask());
    if (e != 0) return fail(os_error(e));
    // Also what the guardian ends should this process die.
    end_on_interrupt(pid);
  }

  // Only the child may hold the write ends, or the pipes never reach EOF.
  out_write.reset();
  err_write.reset();

  return wait_for_child(pid, std::move(out_read), std::move(err_read), child.on_stdout);
}

Result<std::filesystem::path> program_file(const ProcessRequest& child) {
  int lookup_error = 0;
  auto executable = find_program(child.program, path_of(child.environment), &lookup_error);
  if (!executable) return fail(os_error(lookup_error));
  return std::filesystem::path(std::move(*executable));
}

std::string signal_name(int signal_number) {
  if (const char* abbrev = ::sigabbrev_np(signal_number)) return fmt::format("SIG{}", abbrev);
  return fmt::format("signal {}", signal_number);
}

}  // namespace tavrel::platform
