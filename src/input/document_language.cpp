#include "input/document_language.h"

#include "base/ascii.h"

namespace tavrel::input {

std::string_view direction_name(TextDirection direction) {
  return direction == TextDirection::Rtl ? "rtl" : "ltr";
}

std::optional<TextDirection> text_direction(std::string_view value) {
  while (!value.empty() && is_html_space(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_html_space(value.back())) value.remove_suffix(1);
  if (equals_ignoring_case(value, "ltr")) return TextDirection::Ltr;
  if (equals_ignoring_case(value, "rtl")) return TextDirection::Rtl;
  return std::nullopt;
}

}  // namespace tavrel::input
