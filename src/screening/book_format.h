// The format of a book that has no extension, told from its first block, so
// that Calibre (which picks its reader by the extension alone) can be given
// the book under a name that has one.
//
//   if (auto extension = extension_from_content(block)) link_as(book + "." + *extension);
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "screening/screening.h"

namespace tavrel::screening {

// "epub" (a ZIP whose first member, `mimetype`, names the EPUB type, or
// one without it whose members in the block hold META-INF/container.xml), "odt"
// (the same for an OpenDocument text), "docx" (a ZIP whose members begin
// with Word's "[Content_Types].xml" and hold word/), "azw3" or "mobi" (a
// PalmDB of type BOOKMOBI, of MOBI format version 8 or another), "fb2" (an
// XML document whose root is FictionBook); nothing for any other content.
std::optional<std::string_view> extension_from_content(
    std::span<const char, kFirstBlockSize> first_block);

// Whether the final component of `path` has an extension: a "." after its
// first character.
bool has_extension(std::string_view file_name);

}  // namespace tavrel::screening
