// The element rule that replaces an image reference by the member's `data:`
// URI, in both passes over index.html. The rules of a pass register one
// `ImageRule` for `img[src]` and `image[href]`.
//
//   ImageRule images(members);
//   rules.push_back({"img[src]", [&](html::Element& e) { return images(e, "src", true); }});
#pragma once

#include <string_view>

#include "base/error.h"
#include "html/rewriter.h"
#include "rewrite/embedded_members.h"

namespace tavrel::rewrite {

// Replaces the value of `attribute` by the `data:` URI of the member it
// names (with `wrap_in_comments`, the element also goes between two
// "<!--\n-->" comments so that it stands on a line of its own). A name the
// archive lacks leaves the element untouched. The value is decoded from
// UTF-8 as the document's text is (invalid sequences become U+FFFD) before
// it is looked up. The URI is written into the output as the tag is, never
// held whole; in the first pass it is empty (see EmbeddedMembers).
//
// Fails with the archive's error for a member that cannot be read, and with
// "failed to determine mime type for file {value}" over the MIME error for
// one whose type cannot be embedded. Keeps a reference to `members`, which
// must outlive it.
class ImageRule {
 public:
  explicit ImageRule(EmbeddedMembers& members) : members_(members) {}

  [[nodiscard]] Status operator()(html::Element& element, std::string_view attribute,
                                  bool wrap_in_comments);

 private:
  EmbeddedMembers& members_;
};

}  // namespace tavrel::rewrite
