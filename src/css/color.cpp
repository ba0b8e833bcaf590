/*
 * Reads a CSS colour into four channels from 0 to 1, measures luminance and contrast on them,
 * converts them to hue, saturation and lightness and back, and prints them as CSS. parse_color
 * trims and lowers the text once, then hands it to the hex, rgb or hsl reader or looks it up in
 * the sorted name table; the readers count on that lowered text. A failure in a helper travels up
 * as an empty optional, so the caller gets a whole colour or nothing. The functions share no
 * mutable state and need no order of calls.
 */
#include "css/color.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/ascii.h"
#include "css/white_space.h"

namespace tavrel::css {
namespace {

// One row of the name table. The name must be lower case, because parse_color compares it byte by
// byte with text it has already lowered.
struct NamedColor {
  std::string_view name;
  // Packed as 0xrrggbb without an alpha; from_rgb makes the colour opaque.
  std::uint32_t rgb;
};

// The named colours of CSS, sorted by name for the binary search.
constexpr std::array<NamedColor, 148> kNamedColors{{
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
}};

// Shifts and masks out one byte per channel: 0xff8c00 gives 255, 140 and 0 before the division.
// The divisor is a double, as an integer division would turn every value below 255 into 0.
Rgba from_rgb(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1};
}

// Separates the arguments of the form without commas in split_arguments.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Upper case letters give -1 too, so the text has to be lowered first, as parse_color does.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes the digits after the "#": one per channel when there are three or four, two per channel
// when there are six or eight.
std::optional<Rgba> parse_hex(std::string_view digits) {
  if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8)
    return std::nullopt;
  // The alpha starts at 1 and is overwritten only when the text has a fourth channel.
  std::array<double, 4> channels{0, 0, 0, 1};
  const bool short_form = digits.size() <= 4;
  const std::size_t count = short_form ? digits.size() : digits.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    // In the short form both reads hit the same digit, which doubles it: "08f" gives 0x00, 0x88
    // and 0xff, the same as "0088ff".
    const int high = hex_digit(digits[short_form ? i : 2 * i]);
    const int low = hex_digit(digits[short_form ? i : 2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = (high * 16 + low) / 255.0;
  }
  return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

// One number, with "%" when `percent` is given; nothing when the text is
// anything else.
std::optional<double> parse_number(std::string_view text, bool* percent) {
  text = trim_white_space(text);
  // Without a `percent` pointer the sign stays in the text and the end check below refuses it, so
  // a hue of "50%" fails.
  if (percent) *percent = !text.empty() && text.back() == '%';
  if (percent && *percent) text.remove_suffix(1);
  // from_chars reads a minus sign but not a plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text, so "12px" is refused. from_chars also reads "inf" and
  // "nan", which must not reach the arithmetic of the callers.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The arguments of rgb() or hsl(): three or four, separated by commas or, in
// the newer form, by spaces with the alpha after a "/".
std::optional<std::vector<std::string_view>> split_arguments(std::string_view inner) {
  std::vector<std::string_view> parts;
  // A single comma selects the comma form for the whole text. An empty piece is kept as a part, so
  // "1,,2" has three parts and fails later in parse_number instead of moving its neighbours up.
  if (inner.find(',') != std::string_view::npos) {
    for (std::size_t start = 0;;) {
      const std::size_t comma = inner.find(',', start);
      parts.push_back(trim_white_space(inner.substr(start, comma - start)));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  } else {
    std::string_view alpha;
    // The alpha is cut off first and appended last, so "255 0 0 / 50%" gives the parts 255, 0, 0
    // and 50%, in the same order as the comma form.
    if (const std::size_t slash = inner.find('/'); slash != std::string_view::npos) {
      alpha = trim_white_space(inner.substr(slash + 1));
      inner = inner.substr(0, slash);
    }
    for (std::size_t i = 0; i < inner.size();) {
      while (i < inner.size() && is_blank(inner[i])) ++i;
      const std::size_t start = i;
      while (i < inner.size() && !is_blank(inner[i])) ++i;
      // Trailing blanks leave an empty run at the end, which is not an argument.
      if (i > start) parts.push_back(inner.substr(start, i - start));
    }
    if (!alpha.empty()) parts.push_back(alpha);
  }
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  return parts;
}

// A missing alpha means opaque, while one that cannot be read fails the whole colour. "50%" and
// "0.5" both give 0.5, and values out of range are clamped.
std::optional<double> parse_alpha(const std::vector<std::string_view>& parts) {
  if (parts.size() < 4) return 1.0;
  bool percent = false;
  auto alpha = parse_number(parts[3], &percent);
  if (!alpha) return std::nullopt;
  return std::clamp(percent ? *alpha / 100 : *alpha, 0.0, 1.0);
}

std::optional<Rgba> parse_rgb(std::string_view inner) {
  auto parts = split_arguments(inner);
  if (!parts) return std::nullopt;
  std::array<double, 3> channels{};
  for (std::size_t i = 0; i < 3; ++i) {
    bool percent = false;
    auto value = parse_number((*parts)[i], &percent);
    if (!value) return std::nullopt;
    // Each channel is scaled on its own, as a percentage or out of 255, then clamped: "300" gives
    // 1 and "-20" gives 0.
    channels[i] = std::clamp(percent ? *value / 100 : *value / 255, 0.0, 1.0);
  }
  auto alpha = parse_alpha(*parts);
  if (!alpha) return std::nullopt;
  return Rgba{channels[0], channels[1], channels[2], *alpha};
}

std::optional<Rgba> parse_hsl(std::string_view inner) {
  auto parts = split_arguments(inner);
  if (!parts) return std::nullopt;
  std::string_view hue = (*parts)[0];
  // Degrees are the only unit taken off; a hue in another unit, such as "0.5turn", keeps its
  // letters and fails in parse_number.
  if (hue.ends_with("deg")) hue.remove_suffix(3);
  auto h = parse_number(hue, nullptr);
  bool s_percent = false;
  bool l_percent = false;
  auto s = parse_number((*parts)[1], &s_percent);
  auto l = parse_number((*parts)[2], &l_percent);
  auto alpha = parse_alpha(*parts);
  if (!h || !s || !l || !alpha) return std::nullopt;
  // fmod keeps the sign of its argument, so 360 is added and the remainder taken again: -90
  // becomes 270 and then 0.75 of a turn, and 360 becomes 0.
  const double turn = std::fmod(std::fmod(*h, 360) + 360, 360) / 360;
  return from_hsl({turn, std::clamp(*s / 100, 0.0, 1.0), std::clamp(*l / 100, 0.0, 1.0)}, *alpha);
}

// Undoes the sRGB transfer curve, linear near black and a power above that, because luminance is a
// weighted sum of linear light.
double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Clamps before rounding, since the arithmetic in from_hsl can land slightly outside 0 to 1. A
// channel of 0.5 is 127.5 and rounds up to 128.
int byte_of(double channel) {
  return static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255));
}

}  // namespace

std::optional<Rgba> parse_color(std::string_view value) {
  // Owns the lowered copy that the views below point into, so it has to outlive the parsing.
  const std::string text = ascii_lower(trim_white_space(value));
  if (text.starts_with('#')) return parse_hex(std::string_view(text).substr(1));
  // The "(" is part of each prefix, so "rgb(" does not match "rgba(". A function without its
  // closing ")" matches nothing here, goes on to the name lookup and fails there.
  for (const std::string_view function : {"rgb(", "rgba(", "hsl(", "hsla("}) {
    if (!text.starts_with(function) || !text.ends_with(')')) continue;
    const std::string_view inner =
        std::string_view(text).substr(function.size(), text.size() - function.size() - 1);
    return function[0] == 'r' ? parse_rgb(inner) : parse_hsl(inner);
  }
  if (text == "transparent") return Rgba{0, 0, 0, 0};
  const auto found = std::lower_bound(
      kNamedColors.begin(), kNamedColors.end(), text,
      [](const NamedColor& entry, const std::string& name) { return entry.name < name; });
  // lower_bound gives the first name not less than the text, which may be a different name or the
  // end, so equality is checked here.
  if (found == kNamedColors.end() || found->name != text) return std::nullopt;
  return from_rgb(found->rgb);
}

// Ignores the alpha; the weights add up to 1, so white gives 1 and black 0.
double relative_luminance(const Rgba& c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// Does not depend on the order of the arguments. The 0.05 keeps the divisor above zero: white on
// black gives 1.05 / 0.05 = 21.
double contrast_ratio(const Rgba& a, const Rgba& b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Hsl to_hsl(const Rgba& c) {
  const double high = std::max({c.r, c.g, c.b});
  const double low = std::min({c.r, c.g, c.b});
  Hsl out{0, 0, (high + low) / 2};
  const double range = high - low;
  // A grey has no hue, so hue and saturation stay 0. Returning here also avoids dividing by zero
  // below, for the range and, at black or white, for the saturation.
  if (range <= 0) return out;
  out.s = range / (1 - std::abs(2 * out.l - 1));
  double h = 0;
  // `high` is a copy of one of the channels, so comparing exactly is sound. The 6 keeps the hue
  // from going negative: {1, 0, 0.5} gives 5.5 rather than -0.5. On a tie the first branch wins,
  // and yellow gives 7, which wraps to 1.
  if (high == c.r)
    h = std::fmod((c.g - c.b) / range + 6, 6);
  else if (high == c.g)
    h = (c.b - c.r) / range + 2;
  else
    h = (c.r - c.g) / range + 4;
  out.h = h / 6;
  return out;
}

// Picks one of six hue sectors, places the strongest channel and the middle one there, then lifts
// all three by the same amount to reach the lightness. A hue of 0.25 at full saturation and half
// lightness has h = 1.5 and x = 0.5, which gives {0.5, 1, 0}.
Rgba from_hsl(const Hsl& hsl, double alpha) {
  const double chroma = (1 - std::abs(2 * hsl.l - 1)) * hsl.s;
  // A hue of 1 is a full turn and wraps to 0.
  const double h = std::fmod(hsl.h, 1.0) * 6;
  const double x = chroma * (1 - std::abs(std::fmod(h, 2) - 1));
  const double m = hsl.l - chroma / 2;
  std::array<double, 3> rgb{};
  if (h < 1)
    rgb = {chroma, x, 0};
  else if (h < 2)
    rgb = {x, chroma, 0};
  else if (h < 3)
    rgb = {0, chroma, x};
  else if (h < 4)
    rgb = {0, x, chroma};
  else if (h < 5)
    rgb = {x, 0, chroma};
  else
    rgb = {chroma, 0, x};
  return {rgb[0] + m, rgb[1] + m, rgb[2] + m, alpha};
}

// Channels are rounded to whole bytes and the alpha to three decimals, so black with an alpha of
// 128/255 is written as "rgba(0, 0, 0, 0.502)". parse_color can read both forms back.
std::string color_text(const Rgba& c) {
  if (c.a >= 1) return fmt::format("#{:02x}{:02x}{:02x}", byte_of(c.r), byte_of(c.g), byte_of(c.b));
  return fmt::format("rgba({}, {}, {}, {})", byte_of(c.r), byte_of(c.g), byte_of(c.b),
                     std::round(c.a * 1000) / 1000);
}

}  // namespace tavrel::css
