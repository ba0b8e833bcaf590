// What the first pass over index.html leaves for the second: the members the
// document embeds, in the order the second pass embeds them, and with --toc
// the headings. The second pass reads each member at its first reference and
// keeps its bytes while a later reference needs them, as far as its budget
// allows (see EmbeddedMembers). A reference costs 8
// bytes, so that a document made of nothing but image tags still plans in
// less memory than it takes itself.
//
//   RewritePlan plan;
//   plan.add_reference("cover.jpeg", /*cover=*/true);
//   plan.add_reference("images/a.png", /*cover=*/false);
//   plan.add_reference("cover.jpeg", /*cover=*/false);  // the first is used again
//   plan.members[plan.references[2].member].name        // "cover.jpeg"
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "contents/table_of_contents.h"
#include "output/book_scripts.h"

namespace tavrel::rewrite {

// One embedding of a member: the cover at a body start tag, or an img src or
// image href that names a member.
struct MemberReference {
  std::uint32_t member = 0;  // its index in RewritePlan::members
  bool cover = false;        // the cover, whose bytes the driver has read already
  bool used_again = false;   // a later reference names the same member

  bool operator==(const MemberReference&) const = default;
};

struct PlannedMember {
  std::string name;            // the member's exact name
  std::size_t references = 0;  // how many references name it
  std::size_t last = 0;        // the index of the last of them

  bool operator==(const PlannedMember&) const = default;
};

struct RewritePlan {
  std::vector<MemberReference> references;  // in the order they are embedded
  std::vector<PlannedMember> members;       // in the order of their first reference
  std::unordered_map<std::string, std::uint32_t> member_index;  // by name, into members
  std::optional<contents::TableOfContents> contents;            // with --toc
  output::BookScripts scripts;  // found, and whether the second pass keeps them

  // Appends a reference to `member` after every earlier one.
  void add_reference(std::string_view member, bool cover);
};

}  // namespace tavrel::rewrite
