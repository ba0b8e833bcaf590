// Embedding of archive members into the book's markup: the MIME type of a
// reference from its extension, the `data:` URI of a member, and the element
// rule that replaces an image reference by the member's `data:` URI. The
// document rewrite registers one `ImageInliner` for `img[src]` and
// `image[href]` and builds the cover's URI with `data_uri`.
//
//   auto mime = book::mime_type_for("images/a.png");   // "image/png"
//   std::string uri = book::data_uri(*mime, bytes);    // "data:image/png;base64,..."
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"
#include "html/rewriter.h"
#include "htmlz/htmlz_files.h"

namespace tavrel::book {

// The MIME type of the image that `src` names, from the text after its last
// "." (ASCII-lower-cased). Fails with "no extension for src={src}" or
// "no mimetype for extension {extension}".
[[nodiscard]] Result<std::string_view> mime_type_for(std::string_view src);

// Length of the padded Base64 text of `byte_count` bytes: 4 * ceil(n / 3).
constexpr std::size_t base64_encoded_size(std::size_t byte_count) {
  return (byte_count + 2) / 3 * 4;
}

// Writes the Base64 text of `bytes` (RFC 4648 section 4 alphabet, padded, no
// line breaks) to `out`, which must hold base64_encoded_size(bytes.size())
// characters.
void base64_encode_into(std::string_view bytes, char* out);

std::string base64_encode(std::string_view bytes);

// "data:" + mime_type + ";base64," + the Base64 text of `bytes`.
std::string data_uri(std::string_view mime_type, std::string_view bytes);

// The `data:` URI of the member `name` holding `bytes`, its MIME type from
// the name; fails with "failed to determine mime type for file {name}" over
// the error of mime_type_for.
[[nodiscard]] Result<std::string> member_data_uri(std::string_view name, std::string_view bytes);

// The element rule for images: reads the member named by `attribute` and
// replaces the attribute's value by the member's `data:` URI; with
// `wrap_in_comments` the element is also put between two "<!--\n-->"
// comments so that it stands on a line of its own. A name the archive lacks
// leaves the element untouched (the archive records it as missing). The
// value is decoded from UTF-8 as the document's text is (invalid sequences
// become U+FFFD) before it is looked up.
//
// One inliner serves one rewrite. A member referenced again and again is
// read and encoded twice at most: from its second reference on its URI is
// kept for the rest of the rewrite. Keeping every URI from the first would
// hold a second copy of all the book's images, most of which are shown once.
// Keeps a reference to `files`, which must outlive it.
class ImageInliner {
 public:
  explicit ImageInliner(htmlz::HtmlzFiles& files) : files_(files) {}

  [[nodiscard]] Status operator()(html::Element& element, std::string_view attribute,
                                  bool wrap_in_comments);

 private:
  htmlz::HtmlzFiles& files_;
  std::unordered_set<std::string> embedded_once_;
  std::unordered_map<std::string, std::string> kept_uris_;  // by member name
};

// ImageInliner for a single element.
[[nodiscard]] Status inline_reference(html::Element& element, std::string_view attribute,
                                      bool wrap_in_comments, htmlz::HtmlzFiles& files);

}  // namespace tavrel::book
