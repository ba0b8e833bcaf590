// The child is started with posix_spawn on a resolved path, never through a
// shell, so no character of a path or argument can change what runs. Its two
// output pipes are drained together with poll() so that a child filling one
// pipe while we wait on the other cannot block.
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "platform/process.h"

namespace tavrel::platform {
namespace {

// Closes the descriptor it holds, once.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int* out() { return &fd_; }

 private:
  int fd_ = -1;
};

bool is_executable_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The path to execute for `program`, or the error number of the lookup. A
// name with "/" is used as it is; a bare name is searched in `path_variable`
// (the child's PATH, not ours), an empty entry meaning the current directory
// as execvp has it.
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

// Waits for `pid`, repeating an interrupted wait.
Result<int> wait_for(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return fail(os_error(errno));
  }
}

// Reads both pipes to their end at the same time.
Status drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds = {pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&out, &err};
  std::array<char, 65536> buffer;
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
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
      sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  return {};
}

}  // namespace

Result<ProcessOutput> run_process(const ProcessSpec& child) {
  std::optional<std::string> path_variable;
  for (const auto& [name, value] : child.environment) {
    if (name == "PATH") path_variable = value;
  }
  int lookup_error = 0;
  const auto executable = find_program(child.program, path_variable, &lookup_error);
  if (!executable) return fail(os_error(lookup_error));

  std::vector<std::string> env_strings;
  env_strings.reserve(child.environment.size());
  for (const auto& [name, value] : child.environment) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string argv0 = child.program;
  std::vector<std::string> arguments = child.arguments;
  std::vector<char*> argv;
  argv.push_back(argv0.data());
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(os_error(errno));
  Descriptor out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(os_error(errno));
  Descriptor err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  if (int e = ::posix_spawn_file_actions_init(&actions); e != 0) return fail(os_error(e));
  int e = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (e == 0) e = ::posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  if (e == 0) e = ::posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  pid_t pid = -1;
  if (e == 0)
    e = ::posix_spawn(&pid, executable->c_str(), &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (e != 0) return fail(os_error(e));

  // Only the child may hold the write ends, or the pipes never reach EOF.
  out_write.reset();
  err_write.reset();

  ProcessOutput output;
  const Status drained =
      drain(out_read.get(), err_read.get(), output.stdout_bytes, output.stderr_bytes);
  // Closing our ends lets a child still writing get SIGPIPE instead of
  // blocking forever when draining failed.
  out_read.reset();
  err_read.reset();
  auto status = wait_for(pid);
  if (!drained) return fail(Error(drained.error()));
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

std::string signal_name(int signal_number) {
  if (const char* abbrev = ::sigabbrev_np(signal_number)) return fmt::format("SIG{}", abbrev);
  return fmt::format("signal {}", signal_number);
}

}  // namespace tavrel::platform
