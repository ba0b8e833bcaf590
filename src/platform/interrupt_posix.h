// The side of the interruption handling that starting a child and the
// guardian need; for process_posix.cpp and guardian_posix.cpp only.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace tavrel::platform {

// Holds the interruption signals back on this thread while it lives, and has
// a handler running on another thread wait, so that one arriving while a
// child is being started is handled only once the handler knows the child.
// Once the handler has begun, it never returns: the program is ending. The
// child gets `previous_mask()`, not the held one.
class InterruptsHeld {
 public:
  InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
  ~InterruptsHeld();
  const sigset_t& previous_mask() const { return previous_; }

 private:
  sigset_t previous_;
};

// A child that an interruption ends together with its process group (the
// child leads a group of its own), and that a stop of the program (Ctrl-Z)
// stops too; one per conversion under way. Cleared once the child has exited
// and before it is reaped, so that the group's number cannot have been
// reused.
void end_on_interrupt(pid_t child);
void clear_end_on_interrupt(pid_t child);

// The signals the program takes as an interruption, for the guardian to
// ignore.
const sigset_t& interruption_signals();

// What the guardian does once the program has died: ends the group of every
// child registered then (SIGTERM, a grace period, SIGKILL) and removes the
// files and folders registered then. Safe after fork: system calls only.
void end_children_and_remove_files();

}  // namespace tavrel::platform
