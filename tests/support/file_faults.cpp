/*
 * Stands in for rename, renameat2 and link within the test binary. Each asks fault_for first,
 * which counts the call, runs the pending step and gives the error number to fail with. On 0 the
 * call goes on to the next definition of the same name.
 */
#include "support/file_faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tavrel::testing {
namespace {

// Not owned: the FileFaults object has to outlive its scope.
FileFaults* active = nullptr;

// The error number the call is to fail with, or 0 to pass it on.
int fault_for(int FileFaults::*call) {
  if (active == nullptr) return 0;
  ++active->calls;
  // Emptied before it runs, so a step that itself renames a file does not start itself again. Its
  // call is counted and can fail like the others.
  if (auto step = std::exchange(active->before_move, nullptr)) step();
  return active->*call;
}

template <class Function>
Function* next_definition(const char* name) {
  // RTLD_NEXT skips this binary's own definition, which would otherwise call itself without end.
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

ScopedFileFaults::ScopedFileFaults(FileFaults& faults) { active = &faults; }
// Clears rather than restores, so scopes must not be nested.
ScopedFileFaults::~ScopedFileFaults() { active = nullptr; }

}  // namespace tavrel::testing

using tavrel::testing::fault_for;
using tavrel::testing::FileFaults;
using tavrel::testing::next_definition;

extern "C" int rename(const char* from, const char* to) noexcept {
  if (const int error = fault_for(&FileFaults::rename)) {
    errno = error;
    return -1;
  }
  static auto* const real = next_definition<int(const char*, const char*)>("rename");
  return real(from, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned flags) noexcept {
  if (const int error = fault_for(&FileFaults::renameat2)) {
    errno = error;
    return -1;
  }
  static auto* const real =
      next_definition<int(int, const char*, int, const char*, unsigned)>("renameat2");
  return real(from_dir, from, to_dir, to, flags);
}

extern "C" int link(const char* from, const char* to) noexcept {
  if (const int error = fault_for(&FileFaults::link)) {
    errno = error;
    return -1;
  }
  static auto* const real = next_definition<int(const char*, const char*)>("link");
  return real(from, to);
}
