// How many books a run converts at once when the command line leaves it to
// the machine.
#pragma once

#include <cstdint>

namespace tavrel::library {

// What one conversion may take at its peak: Calibre on a long book passes
// 1 GB, and the rewrite holds the book beside it.
inline constexpr std::uint64_t kMemoryPerJob = 1536ull * 1024 * 1024;

// One per processor, but no more than one per kMemoryPerJob of `memory`
// (0: not known, so the processors alone decide), from 1 to kMostJobs.
unsigned default_jobs(unsigned processors, std::uint64_t memory);

// default_jobs for this machine.
unsigned default_jobs();

}  // namespace tavrel::library
