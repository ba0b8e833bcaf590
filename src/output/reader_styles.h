// The reading layer's styles in the page (--reader). In the <style> element,
// after the other reading styles: what the reader's settings turn on from
// <html> (text size, column width, the sepia theme), the colours of the
// layer's controls, and the layer's host element, which --fast-open must not
// hold back and which is not printed. After that element, the dark theme in
// a <style> of its own, whose media the page's script changes when the
// reader chooses a theme; until then it is what --color-scheme says, and it
// is never printed.
//
//   std::string css = reader_stylesheet(page);
//   std::string element = dark_theme_element(ColorScheme::Auto, dark_stylesheet(...));
#pragma once

#include <string>
#include <string_view>

#include "output/base_stylesheet.h"
#include "output/color_scheme.h"

namespace tavrel::output {

// The id by which the page's script finds the dark theme's <style>.
inline constexpr std::string_view kDarkThemeId = "tavrel-dark";

// The rules; the page settings go in as the user gave them, as in the base
// stylesheet.
std::string reader_stylesheet(const PageSettings& page);

// "<style id=\"tavrel-dark\" media=\"...\">", the dark rules (which copy the
// book's selectors, and so have "</style" escaped) with the controls' dark
// colours, and "</style>\n". Its media: "not all" for a light page,
// "screen" for a dark one, and for Auto the screen of a reader whose system
// prefers a dark scheme.
std::string dark_theme_element(ColorScheme scheme, std::string_view dark_rules);

}  // namespace tavrel::output
