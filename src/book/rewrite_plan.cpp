/*
 * Records references in call order and links repeated uses of a member.
 */
#include "book/rewrite_plan.h"

namespace tavrel::book {

void RewritePlan::add_reference(std::string_view member, bool cover) {
  const std::size_t index = references.size();
  auto [planned, first] = members.try_emplace(std::string(member));
  // `last` still names the previous use until updated below.
  if (!first) references[planned->second.last].used_again = true;
  ++planned->second.references;
  planned->second.last = index;
  references.push_back({std::string(member), cover});
}

}  // namespace tavrel::book
