/*
 * Turns ICU's White_Space property into a regex character class and trims text by the same
 * property, so that patterns and trimming agree on what white space is. The trim eats whole UTF-8
 * characters from the front, then from the back.
 */
#include "css/white_space.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <memory>
#include <string>

#include "base/internal_error.h"
#include "base/utf8.h"

namespace tavrel::css {

std::string_view white_space_class() {
  // The returned view points into this static, so it outlives the call. The language runs the
  // initialiser once, even when threads race to it.
  static const std::string kClass = [] {
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<USet, decltype(&uset_close)> set(uset_openEmpty(), &uset_close);
    uset_applyIntPropertyValue(set.get(), UCHAR_WHITE_SPACE, 1, &error);
    std::string out = "[";
    const int32_t ranges = uset_getItemCount(set.get());
    for (int32_t i = 0; U_SUCCESS(error) && i < ranges; ++i) {
      UChar32 first = 0;
      UChar32 last = 0;
      // An item is a range: U+0009 to U+000D becomes \x{9}-\x{D}, while U+0020 has equal ends and
      // becomes \x{20}.
      uset_getItem(set.get(), i, &first, &last, nullptr, 0, &error);
      out += fmt::format("\\x{{{:X}}}", first);
      if (last != first) out += fmt::format("-\\x{{{:X}}}", last);
    }
    if (U_FAILURE(error) || ranges == 0) internal_error("no White_Space data in ICU");
    return out + "]";
  }();
  return kClass;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

namespace {

// Length of the White_Space character that ends `text`, or 0.
std::size_t trailing_white_space_length(std::string_view text) {
  std::size_t start = text.size();
  // A sequence is at most four bytes: step back over continuation bytes.
  while (start > 0 && text.size() - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  char32_t c = 0;
  std::size_t length = utf8_sequence_length(text.substr(start), &c);
  // The sequence must reach the very end: for a space followed by a stray 0x80, the length is 1 of
  // 2 bytes, so nothing is trimmed.
  if (length == 0 || start + length != text.size() || !is_white_space(c)) return 0;
  return length;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    char32_t c = 0;
    std::size_t length = utf8_sequence_length(text, &c);
    if (length == 0 || !is_white_space(c)) break;
    text.remove_prefix(length);
  }
  while (std::size_t length = trailing_white_space_length(text)) text.remove_suffix(length);
  return text;
}

}  // namespace tavrel::css
