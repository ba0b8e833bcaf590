// Faults in the calls that move a file to its name. The test binary defines
// rename, renameat2 and link itself; each passes the call on to the C library
// unless a FileFaults object is alive, which can run a step just before the
// call (another process acting in between) or fail it with an error number
// (a file system without that operation).
#pragma once

#include <functional>

namespace tavrel::testing {

struct FileFaults {
  // errno for the call to fail with; 0 passes it on.
  int rename = 0;
  int renameat2 = 0;
  int link = 0;
  // Runs once, before the first of the three calls.
  std::function<void()> before_move;
  // How many of the calls were made.
  int calls = 0;
};

// Puts `faults` in effect until the end of the scope.
class ScopedFileFaults {
 public:
  explicit ScopedFileFaults(FileFaults& faults);
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
  ~ScopedFileFaults();
};

}  // namespace tavrel::testing
