// What becomes of the program when it is interrupted (SIGINT, SIGTERM or
// SIGHUP on POSIX): a shown status line (console.h) is erased, a running
// ebook-convert is ended with its whole process group (every one of them when
// several conversions run at once), the files registered here are removed,
// and the program then ends by the same signal, so that its caller sees why
// it stopped. A signal that was ignored when the program
// started stays ignored. A closed standard error (SIGPIPE) never ends the
// program: the write just fails.
// On Windows the interruptions are Ctrl-C, Ctrl-Break and the console's
// closing; each ebook-convert is ended with its job, and the program ends with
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
#include <string_view>

namespace tavrel::platform {

void install_interrupt_handling();

// While it lives (and until forget()), an interruption removes `path`: a
// file, or an empty folder (folders go after the files, so a folder is empty
// once the files registered inside it are gone). Guards may be made and
// dropped on any thread.
class RemoveOnInterrupt {
 public:
  // A folder goes once the files and trees inside are gone; a tree is a
  // folder with whatever it holds (a child's own temporary files).
  enum class Kind { File, Tree, Folder };
  explicit RemoveOnInterrupt(const std::filesystem::path& path, Kind kind = Kind::File);
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;
  ~RemoveOnInterrupt() { forget(); }

  // From now on an interruption leaves the path alone.
  void forget();

 private:
  int slot_ = -1;
};

// What an interruption writes on standard error once it has cleaned up, as
// the last word of a run stopped halfway ("stopped: 7 of 16 converted; ..."),
// up to 512 bytes; empty (the default) for nothing. Any thread may set it at
// any time.
void set_interruption_note(std::string_view text);

class InterruptsHeld;

// While it lives, an interruption waits, and takes effect once it is gone:
// for a step that must not stop halfway, such as writing a new output over
// the old one in place. An interruption that arrives on any thread waits for
// it. No RemoveOnInterrupt is made or dropped on its thread while it lives.
// (On Windows, the system ends a program whose console is closed after about
// five seconds, whatever it waits for.)
class InterruptionsDeferred {
 public:
  InterruptionsDeferred();
  InterruptionsDeferred(const InterruptionsDeferred&) = delete;
  InterruptionsDeferred& operator=(const InterruptionsDeferred&) = delete;
  ~InterruptionsDeferred();

 private:
  std::unique_ptr<InterruptsHeld> held_;
};

// While it lives, an interruption that begins on another thread holds this
// thread still wherever it is, until the program has ended: nothing it would
// do after its child's end (a report, another book, a new file) can come
// after the clean-up. Each thread of work that runs conversions beside
// others holds one for its whole life.
class HeldOnInterrupt {
 public:
  HeldOnInterrupt();
  HeldOnInterrupt(const HeldOnInterrupt&) = delete;
  HeldOnInterrupt& operator=(const HeldOnInterrupt&) = delete;
  ~HeldOnInterrupt();

 private:
  int slot_ = -1;
};

}  // namespace tavrel::platform
