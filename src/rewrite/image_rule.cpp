#include "rewrite/image_rule.h"

#include <string>
#include <utility>

#include "base/utf8.h"
#include "datauri/data_uri.h"

namespace tavrel::rewrite {

Status ImageRule::operator()(html::Element& element, std::string_view attribute,
                             bool wrap_in_comments) {
  const std::optional<std::string_view> found = element.get_attribute(attribute);
  if (!found) return {};
  // Decoded as the document's text is, so that the lookup and the lists of
  // the header see the characters a browser would (and stay UTF-8). Also our
  // own copy: the element may reuse the value's storage once it changes.
  const std::string value = decode_utf8_lossy(*found);

  // The member before its name's type: a member that cannot be read is the
  // first failure of its element.
  auto bytes = members_.image(value);
  if (!bytes) return fail(std::move(bytes.error()));
  if (!*bytes) return {};
  auto mime_type = datauri::member_mime_type(value);
  if (!mime_type) return fail(std::move(mime_type.error()));

  element.set_attribute_streamed(
      attribute, [bytes = std::move(**bytes), mime_type = *mime_type](ByteSink& out) -> Status {
        datauri::write_data_uri(mime_type, *bytes, out);
        return {};
      });
  if (wrap_in_comments) {
    constexpr std::string_view kLineBreakComment = "<!--\n-->";
    element.before(kLineBreakComment);
    element.after(kLineBreakComment);
  }
  return {};
}

}  // namespace tavrel::rewrite
