#include "book/embedded_members.h"

#include <fmt/format.h>

#include <utility>

#include "base/internal_error.h"

namespace tavrel::book {
namespace {

// Both passes walk the document alike, so the plan cannot run out or name
// another member; if it did, the rules of the two passes would differ.
std::string unplanned(std::string_view name) {
  return fmt::format("the second pass over index.html embeds {} where the first did not", name);
}

const EmbeddedMembers::Bytes& no_bytes() {
  static const EmbeddedMembers::Bytes empty = std::make_shared<const std::string>();
  return empty;
}

}  // namespace

EmbeddedMembers EmbeddedMembers::counting(htmlz::HtmlzFiles& files, RewritePlan& plan) {
  EmbeddedMembers members(RuleMode::Count, files);
  members.filled_ = &plan;
  return members;
}

EmbeddedMembers EmbeddedMembers::writing(htmlz::HtmlzFiles& files, const RewritePlan& plan,
                                         const std::optional<std::string>& cover_bytes,
                                         MemberBudget& budget) {
  EmbeddedMembers members(RuleMode::Write, files);
  members.followed_ = &plan;
  members.kept_ = std::make_unique<KeptMembers>(budget, plan.members.size());
  if (cover_bytes) {
    members.cover_bytes_ = &*cover_bytes;
    // An image of the cover's member, before the cover or after it, embeds
    // the same bytes.
    for (const MemberReference& reference : plan.references) {
      if (!reference.cover) continue;
      members.cover_member_ = reference.member;
      break;
    }
  }
  return members;
}

EmbeddedMembers::Bytes EmbeddedMembers::cover(std::string_view name) {
  if (mode_ == RuleMode::Count) {
    filled_->add_reference(name, /*cover=*/true);
    return no_bytes();
  }
  if (!planned_next(name)) internal_error(unplanned(name));
  // Only a read can fail, and the cover's bytes are the driver's.
  auto bytes = next();
  if (!bytes) internal_error(bytes.error().message());
  return *std::move(bytes);
}

Result<std::optional<EmbeddedMembers::Bytes>> EmbeddedMembers::image(std::string_view name) {
  if (mode_ == RuleMode::Count) {
    if (!files_.note_reference(name)) return std::optional<Bytes>();
    filled_->add_reference(name, /*cover=*/false);
    return std::optional<Bytes>(no_bytes());
  }
  // A name the plan does not hold next is one the archive lacks (the first
  // pass has recorded it as missing): no member can be planned elsewhere.
  if (!planned_next(name)) {
    if (files_.contains(name)) internal_error(unplanned(name));
    return std::optional<Bytes>();
  }
  auto bytes = next();
  if (!bytes) return fail(std::move(bytes.error()));
  return std::optional<Bytes>(*std::move(bytes));
}

bool EmbeddedMembers::planned_next(std::string_view name) const {
  const auto& references = followed_->references;
  return next_ < references.size() && followed_->members[references[next_].member].name == name;
}

Result<EmbeddedMembers::Bytes> EmbeddedMembers::next() {
  const auto& references = followed_->references;
  const MemberReference& planned = references[next_++];
  if (planned.cover || planned.member == cover_member_) {
    // Not owned: the driver's bytes outlive the rewrite.
    return Bytes(Bytes(), cover_bytes_ != nullptr ? cover_bytes_ : no_bytes().get());
  }
  Bytes bytes = kept_->take(planned.member);
  if (!bytes) {
    auto content = files_.read_file(followed_->members[planned.member].name);
    if (!content) return fail(std::move(content.error()));
    bytes = std::make_shared<const std::string>(std::move(**content));
  }
  if (planned.used_again) {
    const bool follows = next_ < references.size() && references[next_].member == planned.member;
    kept_->keep(planned.member, bytes, follows);
  }
  return bytes;
}

}  // namespace tavrel::book
