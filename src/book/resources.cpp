#include "book/resources.h"

#include <utility>

#include "base/utf8.h"
#include "book/data_uri.h"

namespace tavrel::book {

namespace {

void embed(html::Element& element, std::string_view attribute,
           std::shared_ptr<const std::string> bytes, std::string_view mime_type,
           bool wrap_in_comments) {
  element.set_attribute_streamed(attribute, [bytes = std::move(bytes), mime_type](ByteSink& out) {
    write_data_uri(mime_type, *bytes, out);
  });
  if (wrap_in_comments) {
    constexpr std::string_view kLineBreakComment = "<!--\n-->";
    element.before(kLineBreakComment);
    element.after(kLineBreakComment);
  }
}

}  // namespace

Status ImageInliner::operator()(html::Element& element, std::string_view attribute,
                                bool wrap_in_comments) {
  const std::optional<std::string_view> found = element.get_attribute(attribute);
  if (!found) return {};
  // Decoded as the document's text is, so that the lookup and the lists of
  // the header see the characters a browser would (and stay UTF-8). Also our
  // own copy: the element may reuse the value's storage once it changes.
  std::string value = decode_utf8_lossy(*found);

  // The member has been read before, so the bookkeeping is as a new read
  // would leave it.
  if (const auto kept = kept_.find(value); kept != kept_.end()) {
    std::shared_ptr<const std::string> bytes = kept->second.bytes;
    const std::string_view mime_type = kept->second.mime_type;
    if (--kept->second.references_left == 0) kept_.erase(kept);
    embed(element, attribute, std::move(bytes), mime_type, wrap_in_comments);
    return {};
  }

  auto content = files_.read_file(value);
  if (!content) return fail(std::move(content.error()));
  if (!content->has_value()) return {};

  auto mime_type = member_mime_type(value);
  if (!mime_type) return fail(std::move(mime_type.error()));
  auto bytes = std::make_shared<const std::string>(std::move(**content));
  if (counts_ != nullptr) {
    if (const auto count = counts_->find(value); count != counts_->end() && count->second > 1)
      kept_.emplace(std::move(value), Kept{bytes, *mime_type, count->second - 1});
  }
  embed(element, attribute, std::move(bytes), *mime_type, wrap_in_comments);
  return {};
}

Status inline_reference(html::Element& element, std::string_view attribute, bool wrap_in_comments,
                        htmlz::HtmlzFiles& files) {
  return ImageInliner(files)(element, attribute, wrap_in_comments);
}

}  // namespace tavrel::book
