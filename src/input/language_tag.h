// The language tag that the output's <html lang> carries, taken from the
// input book (an EPUB's dc:language, a MOBI's EXTH record): only a tag that
// is well-formed by BCP 47 (RFC 5646, section 2.1) is written, so that
// nothing else of the book reaches the attribute.
//
//   language_tag(" de-CH\n")     // "de-CH"
//   language_tag("en_US")        // nothing: "_" is no subtag separator
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::input {

// Longer tags are well-formed in principle (extensions, private use), but no
// book needs one, and the own-output screening reads the tag in the first
// block of a file.
inline constexpr std::size_t kMaxLanguageTagSize = 64;

// Whether `tag` is a well-formed language tag (a langtag, a private-use tag
// or a grandfathered one), letter case ignored, at most kMaxLanguageTagSize
// bytes.
bool is_well_formed_language_tag(std::string_view tag);

// `text` without the XML white space around it, when that is a well-formed
// language tag.
std::optional<std::string> language_tag(std::string_view text);

}  // namespace tavrel::input
