// The image rule of the first pass over index.html: it does the archive's
// bookkeeping of the rewrite's image rule and counts each member's
// references, without reading or encoding anything, so that the header
// (which lists the unreferenced and missing members) can be written before
// the rewritten document streams out behind it.
#pragma once

#include <string_view>

#include "base/error.h"
#include "book/data_uri.h"
#include "book/resources.h"
#include "html/rewriter.h"
#include "htmlz/htmlz_files.h"

namespace tavrel::book {

// Sees each element as ImageInliner does and makes the same edits (with an
// empty value), so that the rewriter follows the document the same way in
// both passes. Fails where ImageInliner would fail for the MIME type.
// Keeps references to `files` and `counts`, which must outlive it.
class ReferenceCounter {
 public:
  ReferenceCounter(htmlz::HtmlzFiles& files, ReferenceCounts& counts)
      : files_(files), counts_(counts) {}

  [[nodiscard]] Status operator()(html::Element& element, std::string_view attribute,
                                  bool wrap_in_comments);

 private:
  htmlz::HtmlzFiles& files_;
  ReferenceCounts& counts_;
};

}  // namespace tavrel::book
