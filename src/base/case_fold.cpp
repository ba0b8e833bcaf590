/*
 * Valid text takes a round trip through ICU's UTF-16, and its length may change: "ß" becomes "ss".
 */
#include "base/case_fold.h"

#include <unicode/unistr.h>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavrel {

std::string fold_case(std::string_view text) {
  // Decoding would turn differing invalid bytes into the same U+FFFD.
  if (!is_valid_utf8(text)) return ascii_lower(text);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.foldCase();
  std::string folded;
  unicode.toUTF8String(folded);
  return folded;
}

}  // namespace tavrel
