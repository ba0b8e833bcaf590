// The side of the interruption handling that starting a child needs; for
// process_windows.cpp only, and for the tests of the handler.
#pragma once

#include <windows.h>

namespace tavrel::platform {

// Holds an interruption back while it lives: the handler waits until the
// child that is being started is known to it, so that none is left over.
class InterruptsHeld {
 public:
  InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
  ~InterruptsHeld();

  // What an interruption ends, besides the other conversions' children: the
  // job with the child and whatever it started, or, where the system gave no
  // job, the child alone. Returns the slot that clear_end_on_interrupt frees.
  int end_on_interrupt(HANDLE job, HANDLE process);
};

// Forgets the child of `slot`; before its handles are closed.
void clear_end_on_interrupt(int slot);

// The console control handler's work for `event`: false for an event that
// does not end the program. Otherwise it ends the child, removes the
// registered files and calls `end` with STATUS_CONTROL_C_EXIT, which the
// program's handler has end the process; the tests give an `end` that
// returns, and the call then returns true.
bool handle_console_event(DWORD event, void (*end)(UINT code));

}  // namespace tavrel::platform
