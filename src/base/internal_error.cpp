/*
 * Keeps one process-wide exit handler, null until installed, for internal errors.
 */
#include "base/internal_error.h"

#include <cstdlib>
#include <string>

namespace tavrel {
namespace {

InternalErrorExit& installed_exit() {
  static InternalErrorExit exit = nullptr;
  return exit;
}

}  // namespace

void install_internal_error_exit(InternalErrorExit exit) { installed_exit() = exit; }

void internal_error(std::string_view message) {
  if (const InternalErrorExit exit = installed_exit())
    exit("Error: internal error: " + std::string(message) + "\n");
  // Also reached if the installed exit returns, which keeps the [[noreturn]] promise.
  std::abort();
}

}  // namespace tavrel
