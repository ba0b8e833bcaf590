// The element rule that replaces an image reference by the member's `data:`
// URI. The document rewrite registers one `ImageInliner` for `img[src]` and
// `image[href]`.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"
#include "html/rewriter.h"
#include "htmlz/htmlz_files.h"

namespace tavrel::book {

// How often the image rules meet each member of the archive, by name.
using ReferenceCounts = std::unordered_map<std::string, std::size_t>;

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
