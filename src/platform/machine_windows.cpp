/*
 * Asks Windows afresh on each call and keeps no state.
 */
#include <windows.h>

#include "platform/machine.h"

namespace tavrel::platform {

unsigned processor_count() {
  const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? count : 1;
}

std::uint64_t physical_memory() {
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx fails unless dwLength holds the structure's size beforehand.
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

}  // namespace tavrel::platform
