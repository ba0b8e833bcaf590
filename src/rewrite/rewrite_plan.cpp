#include "rewrite/rewrite_plan.h"

namespace tavrel::rewrite {

void RewritePlan::add_reference(std::string_view member, bool cover) {
  // An archive holds far fewer than 2^32 members: each has a header of its
  // own.
  const auto next = static_cast<std::uint32_t>(members.size());
  const auto [found, first] = member_index.try_emplace(std::string(member), next);
  if (first) members.push_back({std::string(member)});
  PlannedMember& planned = members[found->second];
  if (!first) references[planned.last].used_again = true;
  ++planned.references;
  planned.last = references.size();
  references.push_back({found->second, cover});
}

}  // namespace tavrel::rewrite
