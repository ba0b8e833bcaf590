// Windows calls a console control handler on a thread of its own, while the
// main thread goes on. So everything the handler reads (the child, the files
// to remove) is guarded by one lock, which the handler takes and keeps: once
// it runs nothing changes any more, and the main thread, should it get to
// its exit, waits there until the handler has ended the process.
#include "platform/interrupt_windows.h"

#include <array>
#include <cstdlib>
#include <new>
#include <string>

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
// The program registers two or three files at a time.
constexpr std::size_t kSlots = 16;

struct State {
  SRWLOCK lock = SRWLOCK_INIT;
  std::array<std::wstring*, kSlots> paths{};
  std::array<bool, kSlots> is_folder{};
  HANDLE job = nullptr;
  HANDLE process = nullptr;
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

void end_child() {
  if (g_state.job != nullptr) {
    ::TerminateJobObject(g_state.job, kControlCExit);
    // Termination is asynchronous: the processes are gone once the job
    // counts none.
    for (int round = 0; round < kGraceRounds && !job_is_empty(g_state.job); ++round)
      ::Sleep(kGraceRoundMs);
  } else if (g_state.process != nullptr) {
    ::TerminateProcess(g_state.process, kControlCExit);
    ::WaitForSingleObject(g_state.process, kGraceRounds * kGraceRoundMs);
  }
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
  // The child first: one still running could write a file after its removal.
  end_child();
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (g_state.paths[i] != nullptr && !g_state.is_folder[i])
      ::DeleteFileW(g_state.paths[i]->c_str());
  }
  // NOTE: a file that this process still holds open stays until the process
  // has ended, and so does its folder then.
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (g_state.paths[i] != nullptr && g_state.is_folder[i])
      ::RemoveDirectoryW(g_state.paths[i]->c_str());
  }
  // The main thread may have drawn the line once more meanwhile.
  erase_status_line();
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
        g_state.is_folder[i] = kind == Kind::Folder;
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

InterruptsHeld::InterruptsHeld() { ::AcquireSRWLockExclusive(&g_state.lock); }
InterruptsHeld::~InterruptsHeld() { ::ReleaseSRWLockExclusive(&g_state.lock); }

InterruptionsDeferred::InterruptionsDeferred() : held_(std::make_unique<InterruptsHeld>()) {}
InterruptionsDeferred::~InterruptionsDeferred() = default;

void InterruptsHeld::end_on_interrupt(HANDLE job, HANDLE process) {
  g_state.job = job;
  g_state.process = process;
}

void clear_end_on_interrupt() {
  Locked locked;
  g_state.job = nullptr;
  g_state.process = nullptr;
}

}  // namespace tavrel::platform
