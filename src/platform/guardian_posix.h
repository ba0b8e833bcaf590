// The guardian: a copy of the program, made by fork when the interruption
// handling is installed and doing nothing else, in a process group of its
// own, that waits on a pipe whose other end only the program holds. When the
// program ends without saying that it is done (SIGKILL, from a user or the
// out-of-memory killer; a crash; a signal it does not handle), the pipe
// closes, and the guardian does what an interruption would: it ends the
// groups of the children running then and removes the files and folders
// registered then, the unfinished output among them. It sees them as they
// are registered, in memory it shares with the program. (The parent-death
// signal ends a child alone; whatever the child started is in its group.)
// For interrupt_posix.cpp only.
#pragma once

namespace tavrel::platform {

// Starts it, once, before any other thread runs; the end of the program by
// exit() says it is done. NOTE: without it (no process to spare) a child
// still dies with the program on Linux; only what it starts, and the files,
// could outlive a killed run.
void start_guardian();

// The program is done, or has done the guardian's work itself: the guardian
// ends without touching anything. Safe inside a signal handler.
void release_guardian();

}  // namespace tavrel::platform
