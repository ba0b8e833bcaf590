// The handlers do only what is safe inside a signal handler: a write of a
// fixed text to erase the status line, kill, waitid, waitpid, poll as a
// sleep, unlink and rmdir of paths rendered to C strings beforehand,
// sigaction, sigprocmask and raise. The interruption handler never returns:
// the program ends by the signal it got, once every child and the registered
// files are gone. The stop handler stops the children's groups with the
// program and wakes them again with it.
//
// Several conversions may run at once, each on a thread of its own with a
// child of its own, and the handler runs on whichever thread the signal
// reaches. So the children, the paths and those threads live in fixed tables
// of atomic slots. The handler first holds every other thread of work still
// (a signal of their own, whose handler never returns), so that none goes on
// to report its child's end, start another book or create a file once the
// clean-up has begun; a thread that is starting a child is held only once
// the child is registered. Each step is ordered against the threads by
// g_ending: a thread that registers something and then finds it unset knows
// the handler will see what it registered.
//
// The children and the paths are in memory shared with the guardian (see
// guardian_posix.h), which does the same clean-up should the program die
// without a word: it sees each registration as it is made.
#include "platform/interrupt_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/console.h"
#include "platform/guardian_posix.h"
#include "platform/interrupt.h"
#include "platform/tree_removal_posix.h"
#include "platform/write_now_posix.h"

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

// Files, trees and folders to remove, each in a slot that is free, being written or
// ready: the handler and the guardian read only ready ones. A conversion
// registers up to four at a time. Most paths are short; the few longer ones
// take one of the long slots, which hold as much as the system takes (kept
// few: every slot costs its size in the program's address space, which a
// limit such as ulimit -v counts).
enum PathState : int { kPathFree, kPathWriting, kPathReady };
template <std::size_t Size>
struct PathSlot {
  std::atomic<int> state;
  RemoveOnInterrupt::Kind kind;
  char path[Size];  // with its terminating NUL
};
constexpr std::size_t kShortSlots = 512;
constexpr std::size_t kLongSlots = 16;
using ShortSlot = PathSlot<256>;
using LongSlot = PathSlot<PATH_MAX>;
// The running children, one per conversion under way; 0 marks a free slot.
constexpr std::size_t kChildSlots = 128;

struct SharedTables {
  std::array<ShortSlot, kShortSlots> short_paths;
  std::array<LongSlot, kLongSlots> long_paths;
  std::array<std::atomic<pid_t>, kChildSlots> children;
};

// The tables, in memory shared with the guardian once the interruption
// handling is installed, which maps it before the guardian is forked; until
// then (in a test that registers first) in the program's own, which then
// moves over. Null until either.
std::atomic<SharedTables*> g_tables{nullptr};

SharedTables* tables_if_any() { return g_tables.load(); }

SharedTables& tables() {
  if (SharedTables* tables = g_tables.load()) return *tables;
  static SharedTables* const own = static_cast<SharedTables*>(std::calloc(1, sizeof(SharedTables)));
  if (own == nullptr) std::abort();
  SharedTables* expected = nullptr;
  g_tables.compare_exchange_strong(expected, own);
  return *g_tables.load();
}

// Maps zero-filled shared memory for the tables, which is every slot free,
// and moves what they hold so far there. Before any other thread runs.
void share_tables() {
  void* mapped = ::mmap(nullptr, sizeof(SharedTables), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return;
  auto* shared = static_cast<SharedTables*>(mapped);
  if (const SharedTables* before = tables_if_any()) {
    const auto copy = [](const auto& from, auto& to) {
      for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i].state.load() != kPathReady) continue;
        to[i].kind = from[i].kind;
        std::memcpy(to[i].path, from[i].path, sizeof to[i].path);
        to[i].state.store(kPathReady);
      }
    };
    copy(before->short_paths, shared->short_paths);
    copy(before->long_paths, shared->long_paths);
    for (std::size_t i = 0; i < kChildSlots; ++i)
      shared->children[i].store(before->children[i].load());
  }
  g_tables.store(shared);
}

// Threads between holding the interruptions back and registering the child
// they start.
std::atomic<int> g_starting{0};
std::atomic<bool> g_ending{false};
// The threads of work that the handler holds still: a slot is free, being
// taken, or holds a thread's id.
enum SlotState : int { kFree, kTaking, kTaken };
constexpr std::size_t kThreadSlots = 128;
std::array<std::atomic<int>, kThreadSlots> g_thread_state{};
std::array<std::atomic<pthread_t>, kThreadSlots> g_threads{};
std::atomic<int> g_held{0};
// How long the handler waits for the threads to be held: they are held
// within moments, unless one has ended meanwhile.
constexpr int kHoldRounds = 100;
constexpr int kHoldRoundMs = 10;

int hold_signal() { return SIGRTMIN + 1; }

[[noreturn]] void wait_for_the_end() {
  for (;;) ::pause();
}

static_assert(std::atomic<char*>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<pthread_t>::is_always_lock_free);

sigset_t make_interruption_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kInterruptions) sigaddset(&set, s);
  return set;
}

const sigset_t g_interruptions = make_interruption_set();

// What a child's start holds back: the interruptions and the hold.
sigset_t make_start_set() {
  sigset_t set = g_interruptions;
  sigaddset(&set, hold_signal());
  return set;
}

const sigset_t g_held_at_start = make_start_set();

// Holds every thread of work but this one, and waits until they are held.
void hold_other_threads() {
  const pthread_t self = ::pthread_self();
  int signalled = 0;
  for (std::size_t i = 0; i < kThreadSlots; ++i) {
    if (g_thread_state[i].load() != kTaken) continue;
    const pthread_t thread = g_threads[i].load();
    if (::pthread_equal(thread, self) != 0) continue;
    if (::pthread_kill(thread, hold_signal()) == 0) ++signalled;
  }
  for (int round = 0; round < kHoldRounds && g_held.load() < signalled; ++round)
    ::poll(nullptr, 0, kHoldRoundMs);
}

extern "C" void on_hold(int) {
  g_held.fetch_add(1);
  wait_for_the_end();
}

// Whether `child` has exited (it stays a zombie, so its group's number is
// still taken), or is no child of ours any more.
bool has_exited(pid_t child) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno != EINTR;
  return info.si_pid != 0;
}

void signal_children(int signal_number) {
  const SharedTables* tables = tables_if_any();
  if (tables == nullptr) return;
  for (const auto& slot : tables->children) {
    if (const pid_t child = slot.load(); child > 0) ::kill(-child, signal_number);
  }
}

bool all_children_exited() {
  const SharedTables* tables = tables_if_any();
  if (tables == nullptr) return true;
  for (const auto& slot : tables->children) {
    if (const pid_t child = slot.load(); child > 0 && !has_exited(child)) return false;
  }
  return true;
}

void end_children() {
  // A child that another thread is starting is ended with the others: no
  // thread starts one once g_ending is set, and one under way is registered
  // within moments.
  while (g_starting.load() > 0) ::poll(nullptr, 0, 1);
  signal_children(SIGTERM);
  // A group stopped by Ctrl-Z would not see it.
  signal_children(SIGCONT);
  for (int round = 0; round < kGraceRounds && !all_children_exited(); ++round)
    ::poll(nullptr, 0, kGraceRoundMs);
  // Whatever is left of the groups: a child that ignored SIGTERM, and any
  // process of its own that outlived it.
  signal_children(SIGKILL);
  const SharedTables* tables = tables_if_any();
  if (tables == nullptr) return;
  for (const auto& slot : tables->children) {
    const pid_t child = slot.load();
    if (child <= 0) continue;
    int status;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

template <class Slots>
void remove_ready(const Slots& slots, RemoveOnInterrupt::Kind kind) {
  for (const auto& slot : slots) {
    if (slot.state.load() != kPathReady || slot.kind != kind) continue;
    if (kind == RemoveOnInterrupt::Kind::File) {
      ::unlink(slot.path);
    } else if (kind == RemoveOnInterrupt::Kind::Tree) {
      remove_tree_now(slot.path);
    } else {
      ::rmdir(slot.path);
    }
  }
}

void remove_registered(RemoveOnInterrupt::Kind kind) {
  const SharedTables* tables = tables_if_any();
  if (tables == nullptr) return;
  remove_ready(tables->short_paths, kind);
  remove_ready(tables->long_paths, kind);
}

// Takes a free slot of `slots` for `text`: its index, or -1 when none is free
// or the path does not fit.
template <class Slots>
int take_slot(Slots& slots, const std::string& text, RemoveOnInterrupt::Kind kind) {
  if (text.size() >= sizeof slots[0].path) return -1;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto& slot = slots[i];
    int free = kPathFree;
    if (!slot.state.compare_exchange_strong(free, kPathWriting)) continue;
    slot.kind = kind;
    std::memcpy(slot.path, text.c_str(), text.size() + 1);
    slot.state.store(kPathReady);
    return static_cast<int>(i);
  }
  return -1;
}

void remove_registered_files() {
  remove_registered(RemoveOnInterrupt::Kind::File);
  remove_registered(RemoveOnInterrupt::Kind::Tree);
  remove_registered(RemoveOnInterrupt::Kind::Folder);
}

// The interruption's note: two buffers, the one in use named by g_note (-1:
// none), so that the handler reads one that no thread is writing.
constexpr std::size_t kNoteSize = 512;
struct Note {
  char text[kNoteSize];
  std::size_t size;
};
std::array<Note, 2> g_notes{};
std::atomic<int> g_note{-1};
std::mutex g_note_writers;

void write_note() {
  const int current = g_note.load();
  if (current < 0) return;
  const Note& note = g_notes[static_cast<std::size_t>(current)];
  write_now(STDERR_FILENO, std::string_view(note.text, note.size));
}

extern "C" void on_interruption(int signal_number) {
  // A second interruption, on another thread, waits until the first has
  // ended the program.
  if (g_ending.exchange(true)) wait_for_the_end();
  // The terminal is left clean at once, even while ebook-convert takes its
  // time to end.
  erase_status_line();
  hold_other_threads();
  // Children first: one still running could write a file after its removal.
  end_children();
  remove_registered_files();
  write_note();
  // All is done that the guardian would do, and the children's numbers may
  // be another's by now.
  release_guardian();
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
  signal_children(SIGTSTP);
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
  signal_children(SIGCONT);
  errno = saved_errno;
}

// A SIGCONT that follows a stop the program could not see (SIGSTOP) wakes
// the children's groups as well.
extern "C" void on_continue(int) {
  const int saved_errno = errno;
  signal_children(SIGCONT);
  errno = saved_errno;
}

}  // namespace

void install_interrupt_handling() {
  // Once: the guardian watches the whole run.
  static bool guarded = false;
  if (!guarded) {
    guarded = true;
    share_tables();
    start_guardian();
  }

  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // A file grown past its limit (ulimit -f) makes the write fail with EFBIG,
  // which the normal failure path reports and cleans up after.
  ::sigaction(SIGXFSZ, &ignore, nullptr);

  // A held thread runs no handler any more.
  struct sigaction hold;
  std::memset(&hold, 0, sizeof hold);
  hold.sa_handler = on_hold;
  sigfillset(&hold.sa_mask);
  ::sigaction(hold_signal(), &hold, nullptr);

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
  const std::string& text = path.native();
  // Short paths in the short slots, long ones (and short ones once those are
  // all taken) in the long slots, numbered after the short ones.
  // NOTE: with no slot left, which means more guards than the program ever
  // makes, or a path longer than the system takes, the path stays after an
  // interruption.
  SharedTables& shared = tables();
  slot_ = take_slot(shared.short_paths, text, kind);
  if (slot_ < 0) {
    const int long_slot = take_slot(shared.long_paths, text, kind);
    if (long_slot >= 0) slot_ = static_cast<int>(kShortSlots) + long_slot;
  }
  // A handler that has begun may have looked at the slots already; the path
  // must not come into being behind its back.
  if (slot_ >= 0 && g_ending.load()) wait_for_the_end();
}

HeldOnInterrupt::HeldOnInterrupt() {
  for (std::size_t i = 0; i < kThreadSlots; ++i) {
    int expected = kFree;
    if (!g_thread_state[i].compare_exchange_strong(expected, kTaking)) continue;
    g_threads[i].store(::pthread_self());
    g_thread_state[i].store(kTaken);
    slot_ = static_cast<int>(i);
    break;
  }
  // Begun before the handler could see this thread: it is held all the same.
  if (g_ending.load()) wait_for_the_end();
}

HeldOnInterrupt::~HeldOnInterrupt() {
  if (slot_ >= 0) g_thread_state[static_cast<std::size_t>(slot_)].store(kFree);
  // The handler may have signalled this thread before the slot was freed:
  // the thread must still be there for the signal.
  if (g_ending.load()) wait_for_the_end();
}

void RemoveOnInterrupt::forget() {
  if (slot_ < 0) return;
  // A handler that has begun may be reading the path on another thread:
  // then the slot stays as it is until the end of the process, which is
  // near.
  if (!g_ending.load()) {
    const auto slot = static_cast<std::size_t>(slot_);
    SharedTables& shared = tables();
    if (slot < kShortSlots) {
      shared.short_paths[slot].state.store(kPathFree);
    } else {
      shared.long_paths[slot - kShortSlots].state.store(kPathFree);
    }
  }
  slot_ = -1;
}

InterruptsHeld::InterruptsHeld() {
  ::pthread_sigmask(SIG_BLOCK, &g_held_at_start, &previous_);
  g_starting.fetch_add(1);
  if (g_ending.load()) {
    // The handler is ending every child on another thread, and then the
    // program: no child may start now.
    g_starting.fetch_sub(1);
    wait_for_the_end();
  }
}

InterruptsHeld::~InterruptsHeld() {
  g_starting.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

InterruptionsDeferred::InterruptionsDeferred() : held_(std::make_unique<InterruptsHeld>()) {}
InterruptionsDeferred::~InterruptionsDeferred() = default;

void end_on_interrupt(pid_t child) {
  for (auto& slot : tables().children) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, child)) return;
  }
  // NOTE: more children than slots means more conversions at once than the
  // program allows; the child's guardian still ends it with the program.
}

void clear_end_on_interrupt(pid_t child) {
  for (auto& slot : tables().children) {
    pid_t expected = child;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

void end_children_and_remove_files() {
  signal_children(SIGTERM);
  signal_children(SIGCONT);
  // Not children of the guardian: a group is gone once none of it is left for
  // a signal to reach.
  const auto any_left = [] {
    const SharedTables* tables = tables_if_any();
    if (tables == nullptr) return false;
    for (const auto& slot : tables->children) {
      if (const pid_t child = slot.load(); child > 0 && ::kill(-child, 0) == 0) return true;
    }
    return false;
  };
  for (int round = 0; round < kGraceRounds && any_left(); ++round)
    ::poll(nullptr, 0, kGraceRoundMs);
  signal_children(SIGKILL);
  remove_registered_files();
}

const sigset_t& interruption_signals() { return g_interruptions; }

void set_interruption_note(std::string_view text) {
  const std::lock_guard lock(g_note_writers);
  if (text.empty()) {
    g_note.store(-1);
    return;
  }
  const int next = g_note.load() == 0 ? 1 : 0;
  Note& note = g_notes[static_cast<std::size_t>(next)];
  note.size = std::min(text.size(), kNoteSize);
  std::memcpy(note.text, text.data(), note.size);
  g_note.store(next);
}

}  // namespace tavrel::platform
