// Members as `data:` URIs: the MIME type of a name from its extension (the
// images that the book's markup may embed, and the fonts that its stylesheet
// may), and the URI itself, its bytes in Base64 (base64.h). The image rule,
// the cover and the stylesheet's resources all build their URIs here.
//
//   auto mime = datauri::mime_type_for("images/a.png");   // "image/png"
//   std::string uri = datauri::data_uri(*mime, bytes);    // "data:image/png;base64,..."
//   datauri::write_data_uri(*mime, bytes, sink);          // the same, never held whole
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_sink.h"
#include "base/error.h"
#include "datauri/base64.h"

namespace tavrel::datauri {

// The MIME type of the image that `src` names, from the text after its last
// "." (ASCII-lower-cased): gif, jpg, jpeg, png, svg. Fails with
// "no extension for src={src}" or "no mimetype for extension {extension}".
[[nodiscard]] Result<std::string_view> mime_type_for(std::string_view src);

// mime_type_for for the member `name`; fails with
// "failed to determine mime type for file {name}" over its error.
[[nodiscard]] Result<std::string_view> member_mime_type(std::string_view name);

// The MIME type of a stylesheet resource from the extension of `name`: the
// image types of mime_type_for, and the font types ttf, otf, woff, woff2.
std::optional<std::string_view> stylesheet_mime_type_for(std::string_view name);

// "data:" + mime_type + ";base64," + the Base64 text of `bytes`.
std::string data_uri(std::string_view mime_type, std::string_view bytes);
void write_data_uri(std::string_view mime_type, std::string_view bytes, ByteSink& out);

}  // namespace tavrel::datauri
