// Where the cover and image rules get the bytes of the members they embed,
// so that their own steps are the same in both passes over index.html. The
// first pass reads nothing: it records each reference in the plan (and in
// the archive's bookkeeping) and hands out empty bytes. The second follows
// the plan: a member is read at its first reference, and its bytes (not its
// URI: a third smaller, and encoding costs less than holding) are kept while
// a later reference needs them, as far as the budget allows (KeptMembers);
// past it, the member is read again. The cover's bytes are the driver's, for
// every reference to the cover's member. Where the members to read add up
// to enough, their first reads run ahead of the writer on a small pool of
// threads within the same budget (MemberPrefetch), with the same bytes and
// the same errors at the same references.
//
//   RewritePlan plan;
//   auto counting = EmbeddedMembers::counting(files, plan);
//   ... the first pass ...
//   MemberBudget budget;
//   auto writing = EmbeddedMembers::writing(files, plan, cover.cover_bytes, budget);
//   auto bytes = writing.image("images/a.png");  // read now, or kept from before
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/htmlz_files.h"
#include "base/error.h"
#include "budget/kept_members.h"
#include "budget/member_budget.h"
#include "budget/member_prefetch.h"
#include "html/rule_mode.h"
#include "rewrite/rewrite_plan.h"

namespace tavrel::rewrite {

class EmbeddedMembers {
 public:
  using Bytes = std::shared_ptr<const std::string>;

  // For the first pass, filling `plan`. Keeps references to both.
  static EmbeddedMembers counting(archive::HtmlzFiles& files, RewritePlan& plan);
  // For the second pass, following `plan`, keeping bytes within `budget`,
  // reading ahead as `prefetch` allows. Keeps references to the first four.
  static EmbeddedMembers writing(archive::HtmlzFiles& files, const RewritePlan& plan,
                                 const std::optional<std::string>& cover_bytes,
                                 budget::MemberBudget& budget,
                                 const budget::PrefetchSettings& prefetch = {});

  html::RuleMode mode() const { return mode_; }

  // The cover `name`, embedded at a body start tag.
  Bytes cover(std::string_view name);
  // The member an image reference names, or nothing when the archive has no
  // member `name` (which the first pass records as missing). Fails with the
  // archive's error when the member cannot be read.
  [[nodiscard]] Result<std::optional<Bytes>> image(std::string_view name);

 private:
  EmbeddedMembers(html::RuleMode mode, archive::HtmlzFiles& files) : mode_(mode), files_(files) {}
  // Whether the second pass's next planned reference is to `name`.
  bool planned_next(std::string_view name) const;
  // The bytes of that reference.
  [[nodiscard]] Result<Bytes> next();
  // Starts the pool for the members that the writer reads first, in its
  // order, when they pay for it.
  void start_prefetch(budget::MemberBudget& budget, const budget::PrefetchSettings& settings);

  html::RuleMode mode_;
  archive::HtmlzFiles& files_;
  RewritePlan* filled_ = nullptr;
  const RewritePlan* followed_ = nullptr;
  const std::string* cover_bytes_ = nullptr;
  std::optional<std::uint32_t> cover_member_;  // into followed_->members
  std::size_t next_ = 0;                       // into followed_->references
  std::unique_ptr<budget::KeptMembers> kept_;  // by index into followed_->members
  std::vector<bool> read_before_;              // by member: its first read is done
  // Last, so that it stops first: its threads refer to files_.
  std::unique_ptr<budget::MemberPrefetch> prefetch_;
};

}  // namespace tavrel::rewrite
