// The memory that the second pass over index.html (and the stylesheet's
// resources before it) may spend on members' bytes beyond the one member it
// embeds at the moment: the bytes kept from one reference for a later one,
// and any read ahead of the writer. Past it, a member is read again at its
// next reference, so that the peak stays about the largest member whatever
// order a book names its members in. One budget serves the whole conversion;
// it may be shared between threads.
//
//   MemberBudget budget;  // 64 MiB
//   if (budget.try_take(bytes.size())) {
//     ... hold the bytes ...
//     budget.give_back(bytes.size());
//   }
#pragma once

#include <atomic>
#include <cstddef>

namespace tavrel::budget {

class MemberBudget {
 public:
  static constexpr std::size_t kDefaultBytes = std::size_t{64} << 20;

  explicit MemberBudget(std::size_t bytes = kDefaultBytes) : limit_(bytes) {}
  MemberBudget(const MemberBudget&) = delete;
  MemberBudget& operator=(const MemberBudget&) = delete;

  // Takes `size` bytes of the budget when that many are left; false, with
  // nothing taken, when they are not.
  [[nodiscard]] bool try_take(std::size_t size);
  // Returns bytes that try_take gave.
  void give_back(std::size_t size);

  std::size_t taken() const { return taken_.load(std::memory_order_relaxed); }
  std::size_t limit() const { return limit_; }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> taken_{0};
};

}  // namespace tavrel::budget
