// The bytes of members that a later reference embeds again, by member index,
// held within a MemberBudget: bytes that do not fit are let go, and the
// caller reads the member again at its next reference. The one thing held
// beyond the budget costs nothing: the bytes just embedded, while the very
// next reference names the same member, since nothing else is read in
// between. The second pass over index.html keeps its members here, and so
// does the stylesheet's writing of its resources.
//
//   KeptMembers kept(budget, plan.members.size());
//   KeptMembers::Bytes bytes = kept.take(member);  // null: read it
//   ... embed the bytes ...
//   if (used_again) kept.keep(member, std::move(bytes), /*next_reference_follows=*/false);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "budget/member_budget.h"

namespace tavrel::budget {

class KeptMembers {
 public:
  using Bytes = std::shared_ptr<const std::string>;

  // For members numbered from 0, room made for `member_count` of them (more
  // as they come). Keeps a reference to `budget`, which must outlive it.
  explicit KeptMembers(MemberBudget& budget, std::size_t member_count = 0);
  KeptMembers(const KeptMembers&) = delete;
  KeptMembers& operator=(const KeptMembers&) = delete;
  ~KeptMembers();

  // What is kept of `member`, handed over (its share of the budget returned),
  // or null when nothing is.
  Bytes take(std::uint32_t member);
  // Keeps `bytes` of `member` for its next reference: within the budget, or,
  // when `next_reference_follows` (the very next reference of all names it),
  // outside it until then.
  void keep(std::uint32_t member, Bytes bytes, bool next_reference_follows);

  // All the bytes kept, within the budget and outside it.
  std::size_t kept_bytes() const;

 private:
  struct Entry {
    Bytes bytes;
    bool charged = false;  // taken from the budget
  };
  MemberBudget& budget_;
  std::vector<Entry> entries_;
  std::size_t kept_bytes_ = 0;
};

}  // namespace tavrel::budget
