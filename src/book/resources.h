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
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/byte_sink.h"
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

// The same text, written into `out` piece by piece, so that it is never held
// whole.
void base64_encode_to(std::string_view bytes, ByteSink& out);

// "data:" + mime_type + ";base64," + the Base64 text of `bytes`.
std::string data_uri(std::string_view mime_type, std::string_view bytes);
void write_data_uri(std::string_view mime_type, std::string_view bytes, ByteSink& out);

// How often the image rules meet each member of the archive, by name.
using ReferenceCounts = std::unordered_map<std::string, std::size_t>;

// The MIME type of the member `name`; fails with
// "failed to determine mime type for file {name}" over the error of
// mime_type_for.
[[nodiscard]] Result<std::string_view> member_mime_type(std::string_view name);

// The `data:` URI of the member `name` holding `bytes`, its MIME type from
// the name; fails as member_mime_type.
[[nodiscard]] Result<std::string> member_data_uri(std::string_view name, std::string_view bytes);

// The element rule for images: reads the member named by `attribute` and
// replaces the attribute's value by the member's `data:` URI; with
// `wrap_in_comments` the element is also put between two "<!--\n-->"
// comments so that it stands on a line of its own. A name the archive lacks
// leaves the element untouched (the archive records it as missing). The
// value is decoded from UTF-8 as the document's text is (invalid sequences
// become U+FFFD) before it is looked up.
//
// The URI is written into the output as the tag is, never held whole.
//
// One inliner serves one rewrite. Given the reference counts of the whole
// document (from a first pass), it reads each member once and keeps its
// bytes, not its URI (a third smaller, and encoding is cheaper than holding),
// until its last reference; without them, every reference reads the member.
// Keeps references to `files` and `counts`, which must outlive it.
class ImageInliner {
 public:
  explicit ImageInliner(htmlz::HtmlzFiles& files, const ReferenceCounts* counts = nullptr)
      : files_(files), counts_(counts) {}

  [[nodiscard]] Status operator()(html::Element& element, std::string_view attribute,
                                  bool wrap_in_comments);

 private:
  struct Kept {
    std::shared_ptr<const std::string> bytes;
    std::string_view mime_type;
    std::size_t references_left;
  };

  htmlz::HtmlzFiles& files_;
  const ReferenceCounts* counts_;
  std::unordered_map<std::string, Kept> kept_;  // by member name
};

// ImageInliner for a single element.
[[nodiscard]] Status inline_reference(html::Element& element, std::string_view attribute,
                                      bool wrap_in_comments, htmlz::HtmlzFiles& files);

}  // namespace tavrel::book
