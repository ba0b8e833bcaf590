#include "output/color_scheme.h"

#include <algorithm>
#include <optional>

#include "css/blocks.h"
#include "css/color.h"
#include "css/declarations.h"

namespace tavrel::output {
namespace {

using css::Rgba;

// What reading text needs against its background (WCAG AA for body text),
// with room for the rounding of the written colour.
constexpr double kMinContrast = 4.6;

// A darkened background's lightness (that of the dark page), and the
// darkest a lightened text gets.
constexpr double kDarkBackgroundLightness = 0.12;
// The lightest background the mirror leaves as it is. Text is made to read on
// it, so it reads on every background of the dark page: the page, a book's
// dark one, and one turned dark, which ends up no lighter than this.
constexpr std::string_view kLightestDarkBackground = "#333";
constexpr double kLightTextLightness = 0.87;

Rgba parsed(std::string_view fixed) { return *css::parse_color(fixed); }

// `color` as it shows over the opaque `below`.
Rgba over(const Rgba& color, const Rgba& below) {
  const auto mix = [&](double top, double bottom) {
    return top * color.a + bottom * (1 - color.a);
  };
  return {mix(color.r, below.r), mix(color.g, below.g), mix(color.b, below.b), 1};
}

// A text colour that reads on `background`: kept when it does, else its
// lightness mirrored (dark blue becomes light blue, black light grey) and
// raised until it does.
std::optional<Rgba> readable_text(const Rgba& color, const Rgba& background) {
  if (color.a <= 0) return std::nullopt;  // text hidden on purpose stays hidden
  if (css::contrast_ratio(over(color, background), background) >= kMinContrast) return std::nullopt;
  css::Hsl hsl = css::to_hsl(color);
  hsl.l = std::min(1 - hsl.l, kLightTextLightness);
  Rgba out = css::from_hsl(hsl, 1);
  while (hsl.l < 1 && css::contrast_ratio(out, background) < kMinContrast) {
    hsl.l = std::min(hsl.l + 0.01, 1.0);
    out = css::from_hsl(hsl, 1);
  }
  return out;
}

// A background no lighter than `lightest` (on the page, as it shows): kept
// when it is, else as dark as the page with its hue kept, and darker until it
// is. Its alpha is kept.
std::optional<Rgba> dark_background(const Rgba& color, const Rgba& page, const Rgba& lightest) {
  const double limit = css::relative_luminance(lightest);
  if (css::relative_luminance(over(color, page)) <= limit) return std::nullopt;
  css::Hsl hsl = css::to_hsl(color);
  hsl.l = kDarkBackgroundLightness;
  Rgba out = css::from_hsl(hsl, color.a);
  while (hsl.l > 0 && css::relative_luminance(over(out, page)) > limit) {
    hsl.l = std::max(hsl.l - 0.01, 0.0);
    out = css::from_hsl(hsl, color.a);
  }
  return out;
}

struct Palette {
  Rgba page;      // the column's background
  Rgba lightest;  // the lightest background that text must read on
};

// One declaration of the mirror: the book's colour, turned when it would not
// read on the dark page. Every colour declaration is written, turned or not,
// so that the mirror's rules override each other as the book's do.
std::optional<std::string> mirrored(const css::Declaration& d, const Palette& palette) {
  const bool is_text = d.name == "color";
  const bool is_background = d.name == "background-color" || d.name == "background";
  if (!is_text && !is_background) return std::nullopt;
  const std::optional<Rgba> color = css::parse_color(d.value);
  // A background shorthand with an image or a position is left alone.
  if (d.name == "background" && !color) return std::nullopt;
  if (!color && !css::is_balanced(d.value)) return std::nullopt;
  std::optional<Rgba> turned;
  if (color) {
    turned = is_text ? readable_text(*color, palette.lightest)
                     : dark_background(*color, palette.page, palette.lightest);
  }
  std::string out = is_text ? "color: " : "background-color: ";
  out += turned ? css::color_text(*turned) : d.value;
  if (d.important) out += " !important";
  return out;
}

void append_mirror(std::string& out, std::string_view book, const Palette& palette,
                   std::string_view indent) {
  for (const css::CssBlock& block : css::split_blocks(book)) {
    const std::optional<std::string> selectors = css::plain_rule_selectors(block);
    if (!selectors) continue;
    std::string declarations;
    for (const css::Declaration& d : css::split_declarations(block.declaration_block)) {
      if (auto line = mirrored(d, palette)) {
        declarations += indent;
        declarations += "    ";
        declarations += *line;
        declarations += ";\n";
      }
    }
    if (declarations.empty()) continue;
    out += indent;
    out += *selectors;
    out += " {\n";
    out += declarations;
    out += indent;
    out += "}\n";
  }
}

void append_dark_rules(std::string& out, const ColorSchemeInputs& in, std::string_view indent) {
  const auto line = [&](std::string_view text) {
    out += indent;
    out += text;
    out += '\n';
  };
  line(":root {");
  line("    color-scheme: dark;");
  if (in.outside_bgcolor_is_default)
    line(std::string("    --outside-bgcolor: ") + std::string(kDarkOutsideBgcolor) + ";");
  if (in.inside_bgcolor_is_default)
    line(std::string("    --inside-bgcolor: ") + std::string(kDarkInsideBgcolor) + ";");
  line("}");
  line("body {");
  line(std::string("    color: ") + std::string(kDarkTextColor) + ";");
  line("}");
  // No specificity: a link colour of the book wins, and the mirror below
  // turns it light when it is dark.
  line(":where(:any-link) {");
  line(std::string("    color: ") + std::string(kDarkLinkColor) + ";");
  line("}");
  // A background the user chose is what the book's text has to read on; one
  // that is not a fixed colour leaves the dark default as the measure.
  std::optional<Rgba> page = css::parse_color(kDarkInsideBgcolor);
  if (!in.inside_bgcolor_is_default) {
    if (auto chosen = css::parse_color(in.inside_bgcolor); chosen && chosen->a >= 1) page = chosen;
  }
  const Rgba floor = parsed(kLightestDarkBackground);
  const Rgba lightest =
      css::relative_luminance(*page) > css::relative_luminance(floor) ? *page : floor;
  append_mirror(out, in.book_stylesheet, {.page = *page, .lightest = lightest}, indent);
}

}  // namespace

std::string color_scheme_stylesheet(const ColorSchemeInputs& in) {
  std::string out;
  switch (in.scheme) {
    case ColorScheme::Light:
      break;
    case ColorScheme::Dark:
      out = dark_stylesheet(in);
      break;
    case ColorScheme::Auto:
      out += "\n/* tavrel: dark colours when the reader prefers them */\n";
      out += ":root {\n    color-scheme: light dark;\n}\n";
      out += "@media (prefers-color-scheme: dark) {\n";
      append_dark_rules(out, in, "    ");
      out += "}\n";
      break;
  }
  return out;
}

std::string dark_stylesheet(const ColorSchemeInputs& in) {
  std::string out = "\n/* tavrel: dark colours */\n";
  append_dark_rules(out, in, "");
  return out;
}

}  // namespace tavrel::output
