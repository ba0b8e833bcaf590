/*
 * Tracks the bytes taken in one atomic counter, without a lock.
 */
#include "budget/member_budget.h"

namespace tavrel::budget {

bool MemberBudget::try_take(std::size_t size) {
  std::size_t taken = taken_.load(std::memory_order_relaxed);
  do {
    // With 90 of 100 taken, 20 exceeds the 10 left; `taken + size` could overflow.
    if (size > limit_ - taken) return false;
  } while (!taken_.compare_exchange_weak(taken, taken + size, std::memory_order_relaxed));
  return true;
}

void MemberBudget::give_back(std::size_t size) {
  taken_.fetch_sub(size, std::memory_order_relaxed);
}

}  // namespace tavrel::budget
