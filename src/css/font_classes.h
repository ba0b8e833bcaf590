// Which generic family a font stack stands for, decided by a fixed table of
// family names and generic keywords. Font stack collection classes every stack
// it finds with it.
//
//   classify_font_stack("\"Courier New\", serif")  // FontClass::Monospace
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavrel::css {

enum class FontClass { Serif, SansSerif, Monospace, Cursive, Fantasy };

// One list of names as written, all of one class.
struct FontNameList {
  FontClass font_class;
  std::span<const std::string_view> names;
};

// The lists the table is filled from: serif, sans-serif, monospace, fantasy,
// cursive.
std::span<const FontNameList> font_name_lists();

// The full Unicode lower-case mapping of `text` (root locale).
std::string unicode_lower(std::string_view text);

// Lower-cased name to class; built on first use, read-only afterwards.
const std::unordered_map<std::string, FontClass>& font_name_table();

// The class of the first name of `stack` that the table knows, or nullopt.
std::optional<FontClass> classify_font_stack(std::string_view stack);

}  // namespace tavrel::css
