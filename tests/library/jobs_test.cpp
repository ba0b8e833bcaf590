/*
 * Checks the default number of parallel jobs, first from processor counts and memory sizes passed
 * in, then once for the machine the test runs on.
 */
#include "library/jobs.h"

#include <gtest/gtest.h>

#include "library/batch_settings.h"

namespace tavrel::library {
namespace {

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

TEST(DefaultJobs, OnePerProcessorWithinTheMemory) {
  struct Case {
    std::string_view name;
    unsigned processors;
    std::uint64_t memory;
    unsigned want;
  };
  // The lowest limit wins, but the result does not drop below 1. With rounding down, 12 GiB giving
  // 8 jobs puts one job's share above 1.33 and at most 1.5 GiB, so 1 GiB holds no full share and
  // still gives 1. A memory of 0 means unknown and sets no limit.
  const Case cases[] = {
      {"the processors decide", 8, 64 * kGiB, 8},
      {"the memory decides", 16, 24 * kGiB, 16},
      {"the memory decides, rounding down", 16, 12 * kGiB, 8},
      {"a small machine still converts", 2, 1 * kGiB, 1},
      {"memory not known", 4, 0, 4},
      {"no more than the most", 256, 1024 * kGiB, kMostJobs},
      {"no processor told", 0, 8 * kGiB, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(default_jobs(c.processors, c.memory), c.want);
  }
  // The real machine's figures are not known here, so the lower bound is what can be checked.
  EXPECT_GE(default_jobs(), 1u);
}

}  // namespace
}  // namespace tavrel::library
