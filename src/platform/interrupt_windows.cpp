// Windows calls a console control handler on a thread of its own, while the
// program's threads go on (one per conversion when several run at once). So
// everything the handler reads (the children, the files to remove) is
// guarded by one lock, which the handler takes and keeps: once it runs
// nothing changes any more, and a thread that gets to the program's exit, or
// to a child's start, waits there until the handler has ended the process.
#include "platform/interrupt_windows.h"

#include <array>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/interrupt.h"

namespace tavrel::platform {
namespace {

// What a console program ended by Ctrl-C exits with.
constexpr UINT kControlCExit = 0xC000013A;
// How long the child may take to be gone after its termination: 100 rounds
// of 20 ms.
constexpr int kGraceRounds = 100;
constexpr DWORD kGraceRoundMs = 20;
// A conversion registers up to four files at a time, and has one child.
constexpr std::size_t kSlots = 512;
constexpr std::size_t kChildSlots = 128;

// A running child: its job, or where the system gave no job, the process.
struct Child {
  HANDLE job = nullptr;
  HANDLE process = nullptr;
};

constexpr std::size_t kThreadSlots = 128;

struct State {
  SRWLOCK lock = SRWLOCK_INIT;
  std::array<std::wstring*, kSlots> paths{};
  std::array<RemoveOnInterrupt::Kind, kSlots> kinds{};
  std::array<Child, kChildSlots> children{};
  // The threads of work that the handler holds still (HeldOnInterrupt).
  std::array<HANDLE, kThreadSlots> threads{};
  // What the handler writes once it has cleaned up.
  std::string note;
};
State g_state;

class Locked {
 public:
  Locked() { ::AcquireSRWLockExclusive(&g_state.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  ~Locked() { ::ReleaseSRWLockExclusive(&g_state.lock); }
};

bool job_is_empty(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  return !::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                      nullptr) ||
         info.ActiveProcesses == 0;
}

bool child_is_gone(const Child& child) {
  if (child.job != nullptr) return job_is_empty(child.job);
  return child.process == nullptr || ::WaitForSingleObject(child.process, 0) != WAIT_TIMEOUT;
}

// Every child at once, then the grace period for all of them together.
void end_children() {
  for (const Child& child : g_state.children) {
    // Termination is asynchronous: the processes are gone once the job
    // counts none.
    if (child.job != nullptr) {
      ::TerminateJobObject(child.job, kControlCExit);
    } else if (child.process != nullptr) {
      ::TerminateProcess(child.process, kControlCExit);
    }
  }
  for (int round = 0; round < kGraceRounds; ++round) {
    bool all_gone = true;
    for (const Child& child : g_state.children) all_gone = all_gone && child_is_gone(child);
    if (all_gone) break;
    ::Sleep(kGraceRoundMs);
  }
}

// A folder's path and what it holds, in a buffer of the longest path, so
// that the handler allocates nothing of its own.
constexpr std::size_t kLongestPath = 32768;
wchar_t g_tree_path[kLongestPath];

// Removes what is below the folder whose path fills g_tree_path up to
// `length`, then the folder; links (and junctions) are removed, never
// followed.
void remove_tree_at(std::size_t length, int depth) {
  constexpr int kDeepestTree = 32;
  if (depth > kDeepestTree || length + 3 >= kLongestPath) return;
  g_tree_path[length] = L'\\';
  g_tree_path[length + 1] = L'*';
  g_tree_path[length + 2] = L'\0';
  WIN32_FIND_DATAW data;
  const HANDLE search = ::FindFirstFileW(g_tree_path, &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const wchar_t* name = data.cFileName;
      if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
      const std::size_t name_length = ::wcslen(name);
      if (length + 1 + name_length + 3 >= kLongestPath) continue;
      ::wmemcpy(g_tree_path + length + 1, name, name_length + 1);
      const std::size_t inner = length + 1 + name_length;
      const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (folder && !link) {
        remove_tree_at(inner, depth + 1);
      } else if (folder) {
        ::RemoveDirectoryW(g_tree_path);
      } else {
        ::SetFileAttributesW(g_tree_path, FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(g_tree_path);
      }
    } while (::FindNextFileW(search, &data));
    ::FindClose(search);
  }
  g_tree_path[length] = L'\0';
  ::RemoveDirectoryW(g_tree_path);
}

void remove_tree(const std::wstring& path) {
  if (path.size() + 1 >= kLongestPath) return;
  ::wmemcpy(g_tree_path, path.c_str(), path.size() + 1);
  remove_tree_at(path.size(), 0);
}

void remove_registered(RemoveOnInterrupt::Kind kind) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (g_state.paths[i] == nullptr || g_state.kinds[i] != kind) continue;
    const std::wstring& path = *g_state.paths[i];
    switch (kind) {
      case RemoveOnInterrupt::Kind::File:
        ::DeleteFileW(path.c_str());
        break;
      case RemoveOnInterrupt::Kind::Tree:
        remove_tree(path);
        break;
      case RemoveOnInterrupt::Kind::Folder:
        ::RemoveDirectoryW(path.c_str());
        break;
    }
  }
}

void write_note() {
  if (g_state.note.empty()) return;
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), g_state.note.data(),
              static_cast<DWORD>(g_state.note.size()), &written, nullptr);
}

[[noreturn]] void end_process(UINT code) {
  // Not ExitProcess: no atexit handler or library may run while the main
  // thread is stopped wherever it was, maybe holding a lock.
  ::TerminateProcess(::GetCurrentProcess(), code);
  ::ExitProcess(code);  // not reached
}

BOOL WINAPI on_console_event(DWORD event) {
  return handle_console_event(event, end_process) ? TRUE : FALSE;
}

// At the program's normal exit: an interruption from now on finds the lock
// taken and waits until the process has ended; one under way is waited for.
void hold_interruptions_at_exit() { ::AcquireSRWLockExclusive(&g_state.lock); }

}  // namespace

bool handle_console_event(DWORD event, void (*end)(UINT code)) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return false;
  // A second event waits here until the first has ended the process.
  ::AcquireSRWLockExclusive(&g_state.lock);
  erase_status_line();
  // Nothing a thread of work would do after its child's end (a report,
  // another book, a file) may come after the clean-up. None of them holds the
  // lock now, and nothing below allocates, so a thread held inside the heap
  // does no harm.
  for (HANDLE thread : g_state.threads) {
    if (thread != nullptr) ::SuspendThread(thread);
  }
  // The children first: one still running could write a file after its
  // removal.
  end_children();
  remove_registered(RemoveOnInterrupt::Kind::File);
  // NOTE: a file that this process still holds open stays until the process
  // has ended, and so does its folder then.
  remove_registered(RemoveOnInterrupt::Kind::Tree);
  remove_registered(RemoveOnInterrupt::Kind::Folder);
  // The main thread may have drawn the line once more meanwhile.
  erase_status_line();
  write_note();
  end(kControlCExit);
  ::ReleaseSRWLockExclusive(&g_state.lock);
  return true;
}

void install_interrupt_handling() {
  // Where a parent disabled Ctrl-C for this process (CREATE_NEW_PROCESS_GROUP
  // does), Windows does not call the handler for it: that stays so.
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
  std::atexit(hold_interruptions_at_exit);
}

RemoveOnInterrupt::RemoveOnInterrupt(const std::filesystem::path& path, Kind kind) {
  auto* copy = new (std::nothrow) std::wstring;
  if (copy == nullptr) return;
  try {
    *copy = path.native();
  } catch (const std::bad_alloc&) {
    delete copy;
    return;
  }
  {
    Locked locked;
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (g_state.paths[i] == nullptr) {
        g_state.paths[i] = copy;
        g_state.kinds[i] = kind;
        slot_ = static_cast<int>(i);
        return;
      }
    }
  }
  // NOTE: all slots taken means more guards than the program ever makes;
  // the path then just stays after an interruption.
  delete copy;
}

void RemoveOnInterrupt::forget() {
  if (slot_ < 0) return;
  std::wstring* path;
  {
    Locked locked;
    path = g_state.paths[static_cast<std::size_t>(slot_)];
    g_state.paths[static_cast<std::size_t>(slot_)] = nullptr;
  }
  delete path;
  slot_ = -1;
}

void set_interruption_note(std::string_view text) {
  std::string note(text);
  Locked locked;
  g_state.note.swap(note);
}

HeldOnInterrupt::HeldOnInterrupt() {
  HANDLE thread = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                         &thread, THREAD_SUSPEND_RESUME, FALSE, 0))
    return;
  Locked locked;
  for (std::size_t i = 0; i < kThreadSlots; ++i) {
    if (g_state.threads[i] == nullptr) {
      g_state.threads[i] = thread;
      slot_ = static_cast<int>(i);
      return;
    }
  }
  ::CloseHandle(thread);
}

HeldOnInterrupt::~HeldOnInterrupt() {
  if (slot_ < 0) return;
  HANDLE thread;
  {
    Locked locked;
    thread = g_state.threads[static_cast<std::size_t>(slot_)];
    g_state.threads[static_cast<std::size_t>(slot_)] = nullptr;
  }
  ::CloseHandle(thread);
}

InterruptsHeld::InterruptsHeld() { ::AcquireSRWLockExclusive(&g_state.lock); }
InterruptsHeld::~InterruptsHeld() { ::ReleaseSRWLockExclusive(&g_state.lock); }

InterruptionsDeferred::InterruptionsDeferred() : held_(std::make_unique<InterruptsHeld>()) {}
InterruptionsDeferred::~InterruptionsDeferred() = default;

int InterruptsHeld::end_on_interrupt(HANDLE job, HANDLE process) {
  for (std::size_t i = 0; i < kChildSlots; ++i) {
    Child& child = g_state.children[i];
    if (child.job == nullptr && child.process == nullptr) {
      child = Child{job, process};
      return static_cast<int>(i);
    }
  }
  // NOTE: more children than slots means more conversions at once than the
  // program allows; the job still ends the child when the program ends.
  return -1;
}

void clear_end_on_interrupt(int slot) {
  if (slot < 0) return;
  Locked locked;
  g_state.children[static_cast<std::size_t>(slot)] = Child{};
}

}  // namespace tavrel::platform
