// The opener runs with the user's own environment (it needs the desktop's
// session), in a session of its own, with nothing of the terminal: a browser
// that it starts in the foreground lives on after tavrel, and its messages
// stay off the terminal. Its exit is awaited a few seconds, long enough for
// xdg-open to say that it found no program; one still running by then has
// most likely started the browser itself.
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>

#include "platform/browser.h"
#include "platform/files.h"
#include "platform/path_text.h"

extern char** environ;

namespace tavrel::platform {
namespace {

#ifdef __APPLE__
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif

constexpr auto kOpenerWait = std::chrono::seconds(5);
constexpr auto kOpenerPoll = std::chrono::milliseconds(50);

// posix_spawn's attributes and actions, released however the spawn ends.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Status open_in_browser(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) return fail(os_error(error.value()));
  std::string path = path_to_bytes(absolute);
  std::string opener = kOpener;

  SpawnSetup setup;
  // Signals at their defaults and none blocked: the program ignores some and
  // holds others, which a child would keep through exec.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&setup.attributes, &all);
  ::posix_spawnattr_setsigmask(&setup.attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
  flags |= POSIX_SPAWN_SETSID;
#else
  flags |= POSIX_SPAWN_SETPGROUP;
#endif
  ::posix_spawnattr_setflags(&setup.attributes, flags);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    ::posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null",
                                       fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }

  char* argv[] = {opener.data(), path.data(), nullptr};
  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, kOpener, &setup.actions, &setup.attributes, argv, environ);
  if (spawned == ENOENT) {
    return fail(
        fmt::format("{} was not found; it comes with the desktop (on Debian, the package "
                    "xdg-utils)",
                    kOpener));
  }
  if (spawned != 0) return fail(os_error(spawned), fmt::format("failed to start {}", kOpener));

  const auto deadline = std::chrono::steady_clock::now() + kOpenerWait;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return fail(os_error(errno), fmt::format("failed to wait for {}", kOpener));
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      if (WIFEXITED(status)) {
        return fail(fmt::format("{} exited with status {}: no browser opened the file", kOpener,
                                WEXITSTATUS(status)));
      }
      return fail(fmt::format("{} was ended by a signal", kOpener));
    }
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(kOpenerPoll);
  }
}

}  // namespace tavrel::platform
