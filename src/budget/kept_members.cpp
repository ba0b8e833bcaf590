/*
 * Stores bytes by member index; `take` reverses the accounting of `keep`, so the total and the
 * budget stay in step.
 */
#include "budget/kept_members.h"

#include <utility>

namespace tavrel::budget {

KeptMembers::KeptMembers(MemberBudget& budget, std::size_t member_count)
    : budget_(budget), entries_(member_count) {}

KeptMembers::~KeptMembers() {
  // Hands outstanding charges back to the budget, which outlives this object.
  for (std::uint32_t member = 0; member < entries_.size(); ++member) (void)take(member);
}

KeptMembers::Bytes KeptMembers::take(std::uint32_t member) {
  if (member >= entries_.size()) return nullptr;
  Entry& entry = entries_[member];
  if (!entry.bytes) return nullptr;
  kept_bytes_ -= entry.bytes->size();
  // Bytes kept outside the budget were never taken from it.
  if (entry.charged) budget_.give_back(entry.bytes->size());
  entry.charged = false;
  return std::exchange(entry.bytes, nullptr);
}

// Earlier bytes go first, freeing their charge for the new ones; null just clears the entry.
void KeptMembers::keep(std::uint32_t member, Bytes bytes, bool next_reference_follows) {
  (void)take(member);
  if (!bytes) return;
  if (member >= entries_.size()) entries_.resize(std::size_t{member} + 1);
  Entry& entry = entries_[member];
  if (next_reference_follows) {
    entry.charged = false;
  } else if (budget_.try_take(bytes->size())) {
    entry.charged = true;
  } else {
    return;
  }
  kept_bytes_ += bytes->size();
  entry.bytes = std::move(bytes);
}

std::size_t KeptMembers::kept_bytes() const { return kept_bytes_; }

}  // namespace tavrel::budget
