#include "resources/embedded_faces.h"

#include "archive/member_url.h"
#include "css/font_faces.h"
#include "datauri/data_uri.h"

namespace tavrel::resources {

std::set<std::string> embedded_font_families(std::string_view stylesheet,
                                             const archive::HtmlzFiles& files,
                                             input::InputBook& input_book,
                                             const input::MemberEncryption& encryption) {
  std::set<std::string> out;
  for (const css::FontFace& face : css::font_faces(stylesheet)) {
    for (const std::string& url : face.urls) {
      const archive::MemberUrl target = archive::resolve_member_url(url);
      if (target.kind != archive::MemberUrl::Kind::Member) continue;
      const auto mime_type = datauri::stylesheet_mime_type_for(target.name);
      if (!mime_type || !mime_type->starts_with("font/")) continue;
      if (files.contains(target.name) ||
          (input_book.contains(target.name) && !encryption.unusable(target.name))) {
        out.insert(face.family);
        break;
      }
    }
  }
  return out;
}

}  // namespace tavrel::resources
