// Where the cover and image rules get the bytes of the members they embed,
// so that their own steps are the same in both passes over index.html. The
// first pass reads nothing: it records each reference in the plan (and in
// the archive's bookkeeping) and hands out empty bytes. The second follows
// the plan: a member is read at its first reference, and its bytes (not its
// URI: a third smaller, and encoding costs less than holding) are kept while
// a later reference needs them; the cover's bytes are the driver's.
//
//   RewritePlan plan;
//   auto counting = EmbeddedMembers::counting(files, plan);
//   ... the first pass ...
//   auto writing = EmbeddedMembers::writing(files, plan, cover.cover_bytes);
//   auto bytes = writing.image("images/a.png");  // read now, or kept from before
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "book/rewrite_plan.h"
#include "book/rule_mode.h"
#include "htmlz/htmlz_files.h"

namespace tavrel::book {

class EmbeddedMembers {
 public:
  using Bytes = std::shared_ptr<const std::string>;

  // For the first pass, filling `plan`. Keeps references to both.
  static EmbeddedMembers counting(htmlz::HtmlzFiles& files, RewritePlan& plan);
  // For the second pass, following `plan`. Keeps references to all three.
  static EmbeddedMembers writing(htmlz::HtmlzFiles& files, const RewritePlan& plan,
                                 const std::optional<std::string>& cover_bytes);

  RuleMode mode() const { return mode_; }

  // The cover `name`, embedded at a body start tag.
  Bytes cover(std::string_view name);
  // The member an image reference names, or nothing when the archive has no
  // member `name` (which the first pass records as missing). Fails with the
  // archive's error when the member cannot be read.
  [[nodiscard]] Result<std::optional<Bytes>> image(std::string_view name);

 private:
  EmbeddedMembers(RuleMode mode, htmlz::HtmlzFiles& files) : mode_(mode), files_(files) {}
  // Whether the second pass's next planned reference is to `name`.
  bool planned_next(std::string_view name) const;
  // The bytes of that reference.
  [[nodiscard]] Result<Bytes> next();

  RuleMode mode_;
  htmlz::HtmlzFiles& files_;
  RewritePlan* filled_ = nullptr;
  const RewritePlan* followed_ = nullptr;
  const std::string* cover_bytes_ = nullptr;
  std::size_t next_ = 0;     // into followed_->references
  std::vector<Bytes> kept_;  // by index into followed_->members
};

}  // namespace tavrel::book
