#include "rewrite/embedded_members.h"

#include <fmt/format.h>

#include <utility>

#include "base/internal_error.h"

namespace tavrel::rewrite {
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

EmbeddedMembers EmbeddedMembers::counting(archive::HtmlzFiles& files, RewritePlan& plan) {
  EmbeddedMembers members(html::RuleMode::Count, files);
  members.filled_ = &plan;
  return members;
}

EmbeddedMembers EmbeddedMembers::writing(archive::HtmlzFiles& files, const RewritePlan& plan,
                                         const std::optional<std::string>& cover_bytes,
                                         budget::MemberBudget& budget,
                                         const budget::PrefetchSettings& prefetch) {
  EmbeddedMembers members(html::RuleMode::Write, files);
  members.followed_ = &plan;
  members.kept_ = std::make_unique<budget::KeptMembers>(budget, plan.members.size());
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
  members.read_before_.assign(plan.members.size(), false);
  members.start_prefetch(budget, prefetch);
  return members;
}

void EmbeddedMembers::start_prefetch(budget::MemberBudget& budget,
                                     const budget::PrefetchSettings& settings) {
  // The references at which next() reads a member first, as it will meet
  // them: neither the cover's nor one of a member read before.
  std::vector<budget::MemberPrefetch::Job> jobs;
  std::vector<bool> planned(followed_->members.size());
  std::uint64_t planned_bytes = 0;
  for (const MemberReference& reference : followed_->references) {
    if (reference.cover || reference.member == cover_member_ || planned[reference.member]) {
      continue;
    }
    planned[reference.member] = true;
    // A planned member is one the archive holds: the first pass saw it.
    const std::optional<std::size_t> index =
        files_.index_of(followed_->members[reference.member].name);
    if (!index) continue;
    // What the read holds at once: its compressed data beside the content.
    jobs.push_back({reference.member, *index, files_.claimed_read_footprint(*index)});
    planned_bytes += files_.claimed_size(*index);
  }
  const unsigned threads = budget::prefetch_threads(settings, jobs.size(), planned_bytes);
  if (threads == 0) return;
  const archive::HtmlzFiles& files = files_;
  auto read = [&files](std::size_t index) { return files.read_ahead(index); };
  prefetch_ = std::make_unique<budget::MemberPrefetch>(
      std::move(jobs), std::move(read), budget,
      budget::MemberPrefetch::Pool{.threads = threads,
                                   .ahead = threads * settings.ahead_per_thread});
}

EmbeddedMembers::Bytes EmbeddedMembers::cover(std::string_view name) {
  if (mode_ == html::RuleMode::Count) {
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
  if (mode_ == html::RuleMode::Count) {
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
  const bool first_read = !bytes && !read_before_[planned.member];
  read_before_[planned.member] = true;
  if (first_read && prefetch_) {
    if (auto ahead = prefetch_->take(planned.member)) {
      if (!*ahead) return fail(std::move(ahead->error()));
      bytes = **std::move(ahead);
    }
  }
  if (!bytes) {
    auto content = files_.read_file(followed_->members[planned.member].name);
    if (!content) return fail(std::move(content.error()));
    bytes = std::make_shared<const std::string>(std::move(**content));
  }
  if (planned.used_again) {
    const bool follows = next_ < references.size() && references[next_].member == planned.member;
    kept_->keep(planned.member, bytes, follows);
  } else {
    // Its last use: the storage of a temporary archive goes now, beside the
    // writing, rather than all at once when the archive is removed.
    files_.discard(followed_->members[planned.member].name);
  }
  return bytes;
}

}  // namespace tavrel::rewrite
