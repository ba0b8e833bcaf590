// The handlers do only what is safe inside a signal handler: a write of a
// fixed text to erase the status line, kill, waitid, waitpid, poll as a
// sleep, unlink and rmdir of paths rendered to C strings beforehand,
// sigaction, sigprocmask and raise. The interruption handler never returns:
// the program ends by the signal it got, once the child and the registered
// files are gone. The stop handler stops the child's group with the program
// and wakes it again with it.
#include "platform/interrupt_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/interrupt.h"

namespace tavrel::platform {
namespace {

// The signals a user, a terminal or a supervisor sends to end a program:
// each of them ends this one only once ebook-convert is gone and the
// temporary files are removed. (Faults such as SIGSEGV are not among them,
// and SIGKILL cannot be caught: the child's guardian sees to that one.)
constexpr std::array<int, 12> kInterruptions = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                                SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                                                SIGPROF, SIGXCPU, SIGPOLL, SIGPWR};
// How long ebook-convert may take to end after SIGTERM before SIGKILL ends
// it: 100 rounds of 20 ms.
constexpr int kGraceRounds = 100;
constexpr int kGraceRoundMs = 20;

// Files and folders to remove; a slot holds a malloc'd copy of the path or
// null, and whether it is a folder (set before the path is). The program
// registers two or three at a time.
constexpr std::size_t kSlots = 16;
std::array<std::atomic<char*>, kSlots> g_paths{};
std::array<std::atomic<bool>, kSlots> g_is_folder{};
std::atomic<pid_t> g_child{0};

static_assert(std::atomic<char*>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

sigset_t make_interruption_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kInterruptions) sigaddset(&set, s);
  return set;
}

const sigset_t g_interruptions = make_interruption_set();

// Whether `child` has exited (it stays a zombie, so its group's number is
// still taken), or is no child of ours any more.
bool has_exited(pid_t child) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno != EINTR;
  return info.si_pid != 0;
}

void end_child_group() {
  const pid_t child = g_child.load();
  if (child <= 0) return;
  ::kill(-child, SIGTERM);
  // A group stopped by Ctrl-Z would not see it.
  ::kill(-child, SIGCONT);
  for (int round = 0; round < kGraceRounds && !has_exited(child); ++round)
    ::poll(nullptr, 0, kGraceRoundMs);
  // Whatever is left of the group: the child if it ignored SIGTERM, and any
  // process of its own that outlived it.
  ::kill(-child, SIGKILL);
  int status;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void remove_registered_files() {
  for (std::size_t i = 0; i < kSlots; ++i) {
    const char* path = g_paths[i].load();
    if (path != nullptr && !g_is_folder[i].load()) ::unlink(path);
  }
  for (std::size_t i = 0; i < kSlots; ++i) {
    const char* path = g_paths[i].load();
    if (path != nullptr && g_is_folder[i].load()) ::rmdir(path);
  }
}

extern "C" void on_interruption(int signal_number) {
  // The terminal is left clean at once, even while ebook-convert takes its
  // time to end.
  erase_status_line();
  // Children first: one still running could write a file after its removal.
  end_child_group();
  remove_registered_files();
  struct sigaction fallback;
  std::memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // only if the default action did not end us
}

// Ctrl-Z: the child's group runs in a process group of its own, which the
// terminal does not stop, so it is stopped here, and the program then stops
// as it would have without the handler. Once continued, the group goes on
// too.
extern "C" void on_stop(int signal_number) {
  const int saved_errno = errno;
  erase_status_line();
  if (const pid_t child = g_child.load(); child > 0) ::kill(-child, SIGTSTP);
  struct sigaction fallback;
  std::memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  struct sigaction ours;
  ::sigaction(signal_number, &fallback, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  // Continued.
  ::sigprocmask(SIG_BLOCK, &only, nullptr);
  ::sigaction(signal_number, &ours, nullptr);
  if (const pid_t child = g_child.load(); child > 0) ::kill(-child, SIGCONT);
  errno = saved_errno;
}

// A SIGCONT that follows a stop the program could not see (SIGSTOP) wakes
// the child's group as well.
extern "C" void on_continue(int) {
  const int saved_errno = errno;
  if (const pid_t child = g_child.load(); child > 0) ::kill(-child, SIGCONT);
  errno = saved_errno;
}

}  // namespace

void install_interrupt_handling() {
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // A file grown past its limit (ulimit -f) makes the write fail with EFBIG,
  // which the normal failure path reports and cleans up after.
  ::sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction handler;
  std::memset(&handler, 0, sizeof handler);
  handler.sa_handler = on_interruption;
  // One interruption at a time: a second waits until the first has ended us.
  handler.sa_mask = g_interruptions;
  for (const int s : kInterruptions) {
    struct sigaction current;
    // Ignored by whoever started us (nohup, a background job): theirs to decide.
    if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &handler, nullptr);
  }

  struct sigaction stop;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = on_stop;
  stop.sa_mask = g_interruptions;
  struct sigaction current;
  // Ignored where the shell has no job control: then there is nothing to do.
  if (::sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
    ::sigaction(SIGTSTP, &stop, nullptr);
  struct sigaction resume;
  std::memset(&resume, 0, sizeof resume);
  resume.sa_handler = on_continue;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  ::sigaction(SIGCONT, &resume, nullptr);
}

RemoveOnInterrupt::RemoveOnInterrupt(const std::filesystem::path& path, Kind kind) {
  char* copy = ::strdup(path.c_str());
  if (copy == nullptr) return;
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (g_paths[i].load() != nullptr) continue;
    // The one thread that registers: the slot stays free until the exchange.
    g_is_folder[i].store(kind == Kind::Folder);
    char* empty = nullptr;
    if (g_paths[i].compare_exchange_strong(empty, copy)) {
      slot_ = static_cast<int>(i);
      return;
    }
  }
  // NOTE: all slots taken means more guards than the program ever makes;
  // the path then just stays after an interruption.
  std::free(copy);
}

void RemoveOnInterrupt::forget() {
  if (slot_ < 0) return;
  // Taken out of the slot before it is freed, so the handler sees the path
  // whole or not at all.
  std::free(g_paths[static_cast<std::size_t>(slot_)].exchange(nullptr));
  slot_ = -1;
}

InterruptsHeld::InterruptsHeld() { ::pthread_sigmask(SIG_BLOCK, &g_interruptions, &previous_); }

InterruptsHeld::~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

InterruptionsDeferred::InterruptionsDeferred() : held_(std::make_unique<InterruptsHeld>()) {}
InterruptionsDeferred::~InterruptionsDeferred() = default;

void end_on_interrupt(pid_t child) { g_child.store(child); }
void clear_end_on_interrupt() { g_child.store(0); }

void end_group_and_remove_files(pid_t child) {
  ::kill(-child, SIGTERM);
  ::kill(-child, SIGCONT);
  // Not children of the guardian: the group is gone once none of it is left
  // for a signal to reach.
  for (int round = 0; round < kGraceRounds && ::kill(-child, 0) == 0; ++round)
    ::poll(nullptr, 0, kGraceRoundMs);
  ::kill(-child, SIGKILL);
  remove_registered_files();
}

const sigset_t& interruption_signals() { return g_interruptions; }

}  // namespace tavrel::platform
