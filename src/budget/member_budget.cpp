#include "budget/member_budget.h"

#include <algorithm>
#include <utility>

namespace tavrel::budget {

bool MemberBudget::take_if_left(std::size_t size) {
  std::size_t taken = taken_.load(std::memory_order_relaxed);
  do {
    if (size > limit_ - taken) return false;
  } while (!taken_.compare_exchange_weak(taken, taken + size, std::memory_order_relaxed));
  return true;
}

bool MemberBudget::try_take(std::size_t size) {
  while (!take_if_left(size)) {
    if (!drop_kept()) return false;
  }
  return true;
}

void MemberBudget::give_back(std::size_t size) {
  taken_.fetch_sub(size, std::memory_order_relaxed);
}

bool MemberBudget::drop_kept() {
  std::string dropped;
  {
    const std::lock_guard lock(mutex_);
    if (kept_.empty()) return false;
    auto largest = std::max_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
      return a.capacity() < b.capacity();
    });
    dropped = std::move(*largest);
    kept_.erase(largest);
  }
  give_back(dropped.capacity());
  return true;
}

std::string MemberBudget::reusable_buffer(std::size_t size) {
  std::string buffer;
  {
    const std::lock_guard lock(mutex_);
    auto best = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->capacity() >= size && (best == kept_.end() || it->capacity() < best->capacity()))
        best = it;
    }
    if (best == kept_.end()) return buffer;
    buffer = std::move(*best);
    kept_.erase(best);
  }
  give_back(buffer.capacity());
  return buffer;
}

void MemberBudget::keep(std::string buffer) {
  const std::size_t capacity = buffer.capacity();
  if (capacity < kSmallestKept || !take_if_left(capacity)) return;
  const std::lock_guard lock(mutex_);
  // Room for kMostKept was made at the start: a holder that lets go of its
  // bytes (a destructor) allocates nothing here.
  if (kept_.size() >= kMostKept) {
    give_back(capacity);
    return;
  }
  kept_.push_back(std::move(buffer));
}

MemberBudget::Bytes MemberBudget::hold(std::string content) {
  return Bytes(new std::string(std::move(content)), [this](const std::string* bytes) {
    std::unique_ptr<std::string> owned(const_cast<std::string*>(bytes));
    keep(std::move(*owned));
  });
}

}  // namespace tavrel::budget
