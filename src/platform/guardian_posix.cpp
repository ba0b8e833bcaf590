#include "platform/guardian_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/interrupt_posix.h"

namespace tavrel::platform {
namespace {

// The write end of the lifeline, or -1.
int g_lifeline = -1;

// NOTE: runs in the forked copy, so only what is safe after fork: system
// calls, no allocation.
[[noreturn]] void guard(int lifeline) {
  // Out of the terminal's and the caller's reach: neither Ctrl-C nor a kill
  // of the caller's job may end the guardian before its turn.
  ::setpgid(0, 0);
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&interruption_signals(), s) == 1 || s == SIGTSTP || s == SIGTTIN ||
        s == SIGTTOU || s == SIGCONT)
      ::sigaction(s, &ignore, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nothing of the program's open files stays open in here but the lifeline,
  // so that no reader of a pipe waits for the guardian.
  if (lifeline != 3) {
    ::dup2(lifeline, 3);
    ::close(lifeline);
  }
  if (::close_range(4, ~0U, 0) != 0) {
    for (int fd = 4; fd < 65536; ++fd) ::close(fd);
  }
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    if (null > 3) ::close(null);
  }
  char done = 0;
  ssize_t n;
  do {
    n = ::read(3, &done, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) ::_exit(0);
  end_children_and_remove_files();
  ::_exit(1);
}

extern "C" void release_at_exit() { release_guardian(); }

}  // namespace

void start_guardian() {
  if (g_lifeline >= 0) return;
  int lifeline[2];
  if (::pipe2(lifeline, O_CLOEXEC) != 0) return;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(lifeline[0]);
    ::close(lifeline[1]);
    return;
  }
  if (pid == 0) guard(lifeline[0]);
  // As the guardian does itself, so that a kill of this job that comes first
  // cannot reach it either.
  ::setpgid(pid, pid);
  ::close(lifeline[0]);
  g_lifeline = lifeline[1];
  std::atexit(release_at_exit);
}

void release_guardian() {
  if (g_lifeline < 0) return;
  const char done = 1;
  while (::write(g_lifeline, &done, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace tavrel::platform
