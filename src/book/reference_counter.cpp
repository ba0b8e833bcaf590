/*
 * Counts an image reference once the archive recognises its name and the name yields a MIME type,
 * then blanks the attribute; other elements stay unedited.
 */
#include "book/reference_counter.h"

#include <string>

#include "base/utf8.h"

namespace tavrel::book {

Status ReferenceCounter::operator()(html::Element& element, std::string_view attribute,
                                    bool wrap_in_comments) {
  const std::optional<std::string_view> found = element.get_attribute(attribute);
  if (!found) return {};
  std::string value = decode_utf8_lossy(*found);
  if (!files_.note_reference(value)) return {};
  if (auto mime_type = member_mime_type(value); !mime_type)
    return fail(std::move(mime_type.error()));
  // Moves `value` away, so this must follow the lookups above that read it.
  ++counts_[std::move(value)];
  element.set_attribute(attribute, std::string());
  if (wrap_in_comments) {
    element.before("<!--\n-->");
    element.after("<!--\n-->");
  }
  return {};
}

}  // namespace tavrel::book
