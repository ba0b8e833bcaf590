// The memory that the second pass over index.html (and the stylesheet's
// resources before it) may spend on members' bytes beyond the one member it
// embeds at the moment: the bytes kept from one reference for a later one,
// and any read ahead of the writer. Past it, a member is read again at its
// next reference, so that the peak stays about the largest member whatever
// order a book names its members in. One budget serves the whole conversion;
// it may be shared between threads. Within it, the memory of members done
// with is kept for the next reads, so that they fill memory of ours instead
// of fresh pages (whose first touch costs about a tenth of a second for 100
// MB here); a buffer kept so goes as soon as anything else needs its room.
//
//   MemberBudget budget;  // 64 MiB
//   if (budget.try_take(bytes.size())) {
//     ... hold the bytes ...
//     budget.give_back(bytes.size());
//   }
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrel::budget {

class MemberBudget {
 public:
  static constexpr std::size_t kDefaultBytes = std::size_t{64} << 20;

  explicit MemberBudget(std::size_t bytes = kDefaultBytes) : limit_(bytes) {
    kept_.reserve(kMostKept);
  }
  MemberBudget(const MemberBudget&) = delete;
  MemberBudget& operator=(const MemberBudget&) = delete;

  using Bytes = std::shared_ptr<const std::string>;

  // Takes `size` bytes of the budget when that many are left, dropping kept
  // buffers to make room; false, with nothing taken, when they are not.
  [[nodiscard]] bool try_take(std::size_t size);
  // Returns bytes that try_take gave.
  void give_back(std::size_t size);

  // A kept buffer with room for `size` bytes (the smallest such), its share
  // of the budget given back; empty when none is kept.
  [[nodiscard]] std::string reusable_buffer(std::size_t size);
  // `content` held as a member's bytes whose memory, once the last holder
  // lets go, is kept for a later read where the budget has room for it. The
  // budget must outlive them.
  [[nodiscard]] Bytes hold(std::string content);

  std::size_t taken() const { return taken_.load(std::memory_order_relaxed); }
  std::size_t limit() const { return limit_; }

 private:
  // Smaller buffers come from the allocator's own pages, which it reuses.
  static constexpr std::size_t kSmallestKept = std::size_t{256} << 10;
  static constexpr std::size_t kMostKept = 8;

  bool take_if_left(std::size_t size);
  void keep(std::string buffer);
  // Drops the largest kept buffer; false when none is kept.
  bool drop_kept();

  const std::size_t limit_;
  std::atomic<std::size_t> taken_{0};
  std::mutex mutex_;
  std::vector<std::string> kept_;  // each charged its capacity
};

}  // namespace tavrel::budget
