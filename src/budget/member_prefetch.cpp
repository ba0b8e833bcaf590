#include "budget/member_prefetch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <utility>

#include "base/internal_error.h"
#include "platform/machine.h"

namespace tavrel::budget {
namespace {

std::atomic<std::size_t> running{0};

}  // namespace

unsigned prefetch_threads(const PrefetchSettings& settings, std::size_t jobs,
                          std::uint64_t planned_bytes) {
  if (jobs < 2 || planned_bytes < settings.min_bytes) return 0;
  const std::size_t threads =
      std::min({std::size_t{platform::processor_count()}, std::size_t{settings.max_threads}, jobs});
  return static_cast<unsigned>(threads);
}

MemberPrefetch::MemberPrefetch(std::vector<Job> jobs, Read read, MemberBudget& budget, Pool pool)
    : jobs_(std::move(jobs)),
      read_(std::move(read)),
      budget_(budget),
      ahead_(std::max<std::size_t>(pool.ahead, 1)),
      slots_(jobs_.size()) {
  threads_.reserve(pool.threads);
  for (unsigned i = 0; i < pool.threads; ++i) {
    // A thread the system refuses leaves the pool smaller: with none at all,
    // the writer reads every member itself.
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

MemberPrefetch::~MemberPrefetch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  // A read under way ends first: a member's read cannot be cut short.
  for (std::thread& thread : threads_) thread.join();
  for (const Slot& slot : slots_) budget_.give_back(slot.charged);
}

std::size_t MemberPrefetch::running_threads() { return running.load(); }

void MemberPrefetch::work() {
  running.fetch_add(1);
  std::unique_lock lock(mutex_);
  for (;;) {
    // The pool's reads (content and compressed data, both held while a
    // member inflates) take at most half of the budget, so that
    // kept members find room and more threads cost no more memory. A job
    // waits for its share until the writer takes what the pool holds, or
    // passes it.
    work_.wait(lock, [this] {
      return stopping_ || begun_ >= jobs_.size() ||
             (begun_ < taken_ + ahead_ &&
              (charged_ == 0 || charged_ + jobs_[begun_].size <= budget_.limit() / 2));
    });
    if (stopping_ || begun_ >= jobs_.size()) break;
    run(begun_++, lock);
  }
  lock.unlock();
  running.fetch_sub(1);
}

void MemberPrefetch::run(std::size_t index, std::unique_lock<std::mutex>& lock) {
  Slot& slot = slots_[index];
  // One that does not fit now is the writer's to read: waiting here for
  // memory that the writer may hold could wait for ever.
  if (!budget_.try_take(jobs_[index].size)) return;
  slot.state = State::Reading;
  slot.charged = jobs_[index].size;
  charged_ += slot.charged;
  lock.unlock();
  std::optional<Result<Bytes>> result;
  try {
    auto content = read_(jobs_[index].archive_index);
    if (content) {
      result.emplace(std::make_shared<const std::string>(std::move(*content)));
    } else {
      result.emplace(fail(std::move(content.error())));
    }
  } catch (const std::exception&) {
    // Out of memory, most likely: the writer's own read meets it as it would
    // have without the pool.
    result.reset();
  }
  lock.lock();
  // What the read claimed to hold, or nothing left to hold: an error, or
  // a read left to the writer.
  if (!result || !*result) {
    budget_.give_back(slot.charged);
    charged_ -= slot.charged;
    slot.charged = 0;
  }
  slot.result = std::move(result);
  slot.state = slot.result ? State::Ready : State::Waiting;
  ready_.notify_all();
}

std::optional<Result<MemberPrefetch::Bytes>> MemberPrefetch::take(std::uint32_t member) {
  std::unique_lock lock(mutex_);
  if (taken_ >= jobs_.size() || jobs_[taken_].member != member) {
    internal_error("the second pass over index.html reads a member out of its planned order");
  }
  const std::size_t index = taken_++;
  // No thread begins this job now, and one more may begin past it.
  begun_ = std::max(begun_, taken_);
  work_.notify_one();
  Slot& slot = slots_[index];
  ready_.wait(lock, [&slot] { return slot.state != State::Reading; });
  if (slot.state == State::Waiting) return std::nullopt;
  budget_.give_back(slot.charged);
  charged_ -= slot.charged;
  slot.charged = 0;
  work_.notify_one();
  auto result = std::move(slot.result);
  slot.result.reset();
  slot.state = State::Waiting;
  return result;
}

}  // namespace tavrel::budget
