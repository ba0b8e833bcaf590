// The members that the second pass over index.html reads, read ahead of it
// on a small pool of threads, so that inflating them (the costly part of an
// image-heavy book) runs on several cores while the writer only encodes and
// copies. The jobs are the writer's first reads in its order; the pool takes
// them at most `ahead` members past the writer, each only when what its read
// holds (as claimed) fits in the MemberBudget and in the pool's half of it,
// which it holds until the writer takes the bytes. A job
// that does not fit, or that no thread has begun when the writer reaches it,
// is read by the writer itself, as without the pool: the writer waits only
// on a read that a thread has begun, never on memory, so a member larger
// than the budget costs no deadlock. A read's error is held until the writer
// reaches that member, so it surfaces where it would have. The destructor
// stops the pool and joins it, whatever the writer's state.
//
//   MemberPrefetch prefetch(jobs, read, budget, {.threads = 4, .ahead = 8});
//   auto ahead = prefetch.take(member);  // the writer's turn at its next job
//   if (!ahead) ... read the member here ...
//   else if (!*ahead) ... the read's error ...
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "budget/member_budget.h"

namespace tavrel::budget {

// How a pool is sized, and when one pays at all.
struct PrefetchSettings {
  unsigned max_threads = 8;
  // No pool for a book whose members to read add up to less: threads cost
  // more than they save there.
  std::uint64_t min_bytes = std::uint64_t{4} << 20;
  // One member ahead for each thread: as fast as more, and less memory.
  std::size_t ahead_per_thread = 1;

  static PrefetchSettings off() { return {.max_threads = 0}; }
};

// The threads a pool for `jobs` reads of `planned_bytes` in all gets: none
// under settings.min_bytes or with fewer than two jobs, else the least of
// the processors, settings.max_threads and the jobs.
unsigned prefetch_threads(const PrefetchSettings& settings, std::size_t jobs,
                          std::uint64_t planned_bytes);

class MemberPrefetch {
 public:
  using Bytes = std::shared_ptr<const std::string>;
  // The reading of a job's member; called on the pool's threads, several at
  // once.
  using Read = std::function<Result<std::string>(std::size_t archive_index)>;

  struct Job {
    std::uint32_t member;       // the plan's index, as the writer asks for it
    std::size_t archive_index;  // what `read` is given
    std::uint64_t size;         // what its read holds, as claimed: the budget's charge
  };
  struct Pool {
    unsigned threads = 1;
    std::size_t ahead = 2;  // jobs begun past the writer's, at most
  };

  // Starts the pool. Keeps references to `budget`, which must outlive it.
  MemberPrefetch(std::vector<Job> jobs, Read read, MemberBudget& budget, Pool pool);
  MemberPrefetch(const MemberPrefetch&) = delete;
  MemberPrefetch& operator=(const MemberPrefetch&) = delete;
  ~MemberPrefetch();

  // The writer's turn at its next job, which must be of `member`: the bytes
  // or the error that a thread read, waiting for a read that is under way;
  // nothing when no thread read it, for the writer to read itself. The
  // bytes' share of the budget is given back: they are the writer's now.
  std::optional<Result<Bytes>> take(std::uint32_t member);

  // The threads of all pools that have not ended yet, for the tests.
  static std::size_t running_threads();

 private:
  enum class State { Waiting, Reading, Ready };
  struct Slot {
    State state = State::Waiting;
    std::optional<Result<Bytes>> result;
    std::uint64_t charged = 0;  // of the budget
  };

  void work();
  // Reads job `index` while the lock is let go.
  void run(std::size_t index, std::unique_lock<std::mutex>& lock);

  const std::vector<Job> jobs_;
  const Read read_;
  MemberBudget& budget_;
  const std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable work_;   // a job may be begun, or the pool stops
  std::condition_variable ready_;  // a read has ended
  std::vector<Slot> slots_;        // by job
  std::size_t begun_ = 0;          // the jobs before it are begun or passed
  std::size_t taken_ = 0;          // the writer's next job
  std::uint64_t charged_ = 0;      // of the budget, by the slots
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tavrel::budget
