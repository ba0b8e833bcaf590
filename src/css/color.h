// CSS colour values as the reading styles need them: parsed from a book's
// declaration, measured by their contrast, and written back. Only the forms
// that name one fixed colour are read (hex, rgb()/rgba(), hsl()/hsla(), the
// named colours); var(), currentColor, system colours and the like are not.
//
//   auto black = parse_color("#000");            // {0, 0, 0, 1}
//   contrast_ratio(*black, {1, 1, 1, 1});        // 21
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::css {

// Channels in 0..1, sRGB.
struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  bool operator==(const Rgba&) const = default;
};

// The colour that `value` names, or nothing when it is not a fixed colour.
// Letter case and surrounding White_Space do not matter.
std::optional<Rgba> parse_color(std::string_view value);

// WCAG 2 relative luminance of the opaque colour.
double relative_luminance(const Rgba& color);

// WCAG 2 contrast ratio of two opaque colours, 1 to 21.
double contrast_ratio(const Rgba& a, const Rgba& b);

// Hue, saturation and lightness, each 0..1, and back.
struct Hsl {
  double h = 0;
  double s = 0;
  double l = 0;
};
Hsl to_hsl(const Rgba& color);
Rgba from_hsl(const Hsl& hsl, double alpha);

// "#rrggbb", or "rgba(r, g, b, a)" when the colour is not opaque.
std::string color_text(const Rgba& color);

}  // namespace tavrel::css
