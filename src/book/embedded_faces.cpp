/*
 * Tries the source URLs of each @font-face block in turn and keeps the family at the first one
 * that names a font member present in either archive. Blocks that share a family give one entry.
 */
#include "book/embedded_faces.h"

#include "book/data_uri.h"
#include "book/member_url.h"
#include "css/font_faces.h"

namespace tavrel::book {

std::set<std::string> embedded_font_families(std::string_view stylesheet,
                                             const htmlz::HtmlzFiles& files,
                                             InputBook& input_book) {
  std::set<std::string> out;
  for (const css::FontFace& face : css::font_faces(stylesheet)) {
    for (const std::string& url : face.urls) {
      const MemberUrl target = resolve_member_url(url);
      if (target.kind != MemberUrl::Kind::Member) continue;
      const auto mime_type = stylesheet_mime_type_for(target.name);
      // The lookup knows image types too, so an "a.svg" source yields "image/svg+xml" and does not
      // count as a font.
      if (!mime_type || !mime_type->starts_with("font/")) continue;
      if (files.contains(target.name) || input_book.contains(target.name)) {
        out.insert(face.family);
        break;
      }
    }
  }
  return out;
}

}  // namespace tavrel::book
