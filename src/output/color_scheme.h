// The reading styles of --color-scheme: nothing for the light page the
// program always made; for a dark page, dark backgrounds with light text,
// and the book's own colours mirrored rule by rule so that dark text turns
// light and light backgrounds dark while every other colour and the cascade
// between them stay as the book has them. Images are left as they are. The
// head puts the text after the book stylesheet, inside the same <style>.
//
//   std::string css = color_scheme_stylesheet({.scheme = ColorScheme::Dark, ...});
#pragma once

#include <string>
#include <string_view>

namespace tavrel::output {

enum class ColorScheme {
  Light,  // the book's colours on the page's light backgrounds
  Dark,   // always dark
  Auto,   // dark when the reader's system prefers it
};

struct ColorSchemeInputs {
  ColorScheme scheme = ColorScheme::Light;
  std::string_view book_stylesheet;  // the rewritten one, as it stands in the page
  // The page's backgrounds as given; a default one gets its dark counterpart,
  // one the user chose is kept.
  std::string_view inside_bgcolor;
  bool inside_bgcolor_is_default = true;
  bool outside_bgcolor_is_default = true;
};

// The dark backgrounds and the light text and link colours.
inline constexpr std::string_view kDarkOutsideBgcolor = "#111";
inline constexpr std::string_view kDarkInsideBgcolor = "#1e1e1e";
inline constexpr std::string_view kDarkTextColor = "#ddd";
inline constexpr std::string_view kDarkLinkColor = "#8ab4f8";

// The stylesheet text, empty for Light. Book text in it (selectors, values)
// is copied as it stands; the head escapes it as it does the book stylesheet.
std::string color_scheme_stylesheet(const ColorSchemeInputs& inputs);

// The rules of Dark whatever `inputs.scheme` says: the reading layer's dark
// theme, which the page turns on and off (see reader_styles.h).
std::string dark_stylesheet(const ColorSchemeInputs& inputs);

}  // namespace tavrel::output
