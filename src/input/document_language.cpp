#include "input/document_language.h"

#include <unicode/uloc.h>

#include <array>

#include "base/ascii.h"
#include "input/language_tag.h"

namespace tavrel::input {

std::string_view direction_name(TextDirection direction) {
  return direction == TextDirection::Rtl ? "rtl" : "ltr";
}

std::optional<TextDirection> text_direction(std::string_view value) {
  value = trim_html_space(value);
  if (equals_ignoring_case(value, "ltr")) return TextDirection::Ltr;
  if (equals_ignoring_case(value, "rtl")) return TextDirection::Rtl;
  return std::nullopt;
}

TextDirection language_direction(std::string_view tag) {
  // ICU reads a locale ID, not a language tag; its ID of a tag is no longer
  // than twice the tag.
  const std::string text(tag);
  std::array<char, 2 * kMaxLanguageTagSize + 1> locale{};
  UErrorCode status = U_ZERO_ERROR;
  uloc_forLanguageTag(text.c_str(), locale.data(), static_cast<int32_t>(locale.size() - 1), nullptr,
                      &status);
  if (U_FAILURE(status)) return TextDirection::Ltr;
  return uloc_isRightToLeft(locale.data()) ? TextDirection::Rtl : TextDirection::Ltr;
}

}  // namespace tavrel::input
