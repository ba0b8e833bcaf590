// What becomes of the program when it is interrupted (SIGINT, SIGTERM or
// SIGHUP on POSIX): a shown status line (console.h) is erased, a running
// ebook-convert is ended with its whole process group, the files registered
// here are removed, and the program then ends by the same signal, so that its
// caller sees why it stopped. A signal that was ignored when the program
// started stays ignored. A closed standard error (SIGPIPE) never ends the
// program: the write just fails.
// On Windows the interruptions are Ctrl-C, Ctrl-Break and the console's
// closing; ebook-convert is ended with its job, and the program ends with
// STATUS_CONTROL_C_EXIT, as Windows ends a console program by Ctrl-C.
//
//   int main() {
//     platform::install_interrupt_handling();  // once, first thing
//     ...
//   }
//
//   // Before the file can come into being, so that no moment is unguarded:
//   platform::RemoveOnInterrupt guard(temporary_path);
//   ... create and write temporary_path, rename it into place ...
//   guard.forget();  // or let the guard go out of scope
#pragma once

#include <filesystem>
#include <memory>

namespace tavrel::platform {

void install_interrupt_handling();

// While it lives (and until forget()), an interruption removes `path`: a
// file, or an empty folder (folders go after the files, so a folder is empty
// once the files registered inside it are gone). The program is
// single-threaded; guards are made and dropped on its one thread.
class RemoveOnInterrupt {
 public:
  enum class Kind { File, Folder };
  explicit RemoveOnInterrupt(const std::filesystem::path& path, Kind kind = Kind::File);
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;
  ~RemoveOnInterrupt() { forget(); }

  // From now on an interruption leaves the path alone.
  void forget();

 private:
  int slot_ = -1;
};

class InterruptsHeld;

// While it lives, an interruption waits, and takes effect once it is gone:
// for a step that must not stop halfway, such as writing a new output over
// the old one in place. Made and dropped on the program's one thread, with
// no RemoveOnInterrupt made or dropped while it lives. (On Windows, the
// system ends a program whose console is closed after about five seconds,
// whatever it waits for.)
class InterruptionsDeferred {
 public:
  InterruptionsDeferred();
  InterruptionsDeferred(const InterruptionsDeferred&) = delete;
  InterruptionsDeferred& operator=(const InterruptionsDeferred&) = delete;
  ~InterruptionsDeferred();

 private:
  std::unique_ptr<InterruptsHeld> held_;
};

}  // namespace tavrel::platform
