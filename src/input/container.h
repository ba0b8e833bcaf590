// The one reader of an EPUB's META-INF/container.xml: which package document
// the book is, as Calibre finds it, for the repair of the copy that Calibre
// converts and for what the book says of its language, its pages and its
// navigation alike.
//
//   auto opf = package_path(book);         // Result<optional<string>>
//   if (opf && *opf) read(**opf);
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "input/input_book.h"

namespace tavrel::input {

// The member name of the package document that Calibre converts: the
// full-path of the first rootfile of container.xml (found by its local
// name, in any namespace) whose media-type is the package's and whose
// member is there; failing that, the first such rootfile at all (its member
// may be there under a name that Calibre reads otherwise, which the repair
// mends); failing that (no such rootfile, no container.xml, no XML), the
// first member whose name ends in ".opf", as Calibre then looks for one.
// Nothing when there is none. Fails when container.xml is larger than
// kMaxDescriptionSize.
[[nodiscard]] Result<std::optional<std::string>> package_path(InputBook& book);

}  // namespace tavrel::input
