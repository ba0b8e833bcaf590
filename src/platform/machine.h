// What the machine offers for conversions at once: its cores and its memory.
#pragma once

#include <cstdint>

namespace tavrel::platform {

// The processors this process may run on; at least 1.
unsigned processor_count();

// The machine's physical memory in bytes; 0 when it cannot be told.
std::uint64_t physical_memory();

}  // namespace tavrel::platform
