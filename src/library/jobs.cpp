/*
 * Chooses the number of parallel conversions from the processors and the memory.
 */
#include "library/jobs.h"

#include <algorithm>

#include "library/batch_settings.h"
#include "platform/machine.h"

namespace tavrel::library {

unsigned default_jobs(unsigned processors, std::uint64_t memory) {
  std::uint64_t jobs = std::max(processors, 1u);
  // With 8 processors and 4 GiB this gives 2 jobs; with 1 GiB the division gives 0, which the
  // clamp raises to 1.
  if (memory > 0) jobs = std::min<std::uint64_t>(jobs, memory / kMemoryPerJob);
  return static_cast<unsigned>(std::clamp<std::uint64_t>(jobs, 1, kMostJobs));
}

unsigned default_jobs() {
  return default_jobs(platform::processor_count(), platform::physical_memory());
}

}  // namespace tavrel::library
