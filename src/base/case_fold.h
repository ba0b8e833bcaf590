// Text with the case of its letters folded, for names that a file system
// finds whatever their case ("Dune.epub" and "DUNE.EPUB", "Ärger" and
// "ärger").
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// The full Unicode case folding of `text` when it is valid UTF-8; otherwise
// only its ASCII letters lowered, so that bytes of no character are never
// taken for one another.
std::string fold_case(std::string_view text);

}  // namespace tavrel
