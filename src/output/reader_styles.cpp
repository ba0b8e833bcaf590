#include "output/reader_styles.h"

#include "output/sanitise.h"

namespace tavrel::output {
namespace {

// The controls' colours in each theme: text on its background at 7:1 or
// more, the accent (focus rings, the progress bar, radio buttons) and the
// marked entry at 4.5:1 or more against what lies under them.
constexpr std::string_view kLightControls =
    "    --tavrel-ui-bg: #ffffff;\n"
    "    --tavrel-ui-fg: #1d1d1d;\n"
    "    --tavrel-ui-accent: #0b57d0;\n"
    "    --tavrel-ui-line: #6b6b6b;\n"
    "    --tavrel-ui-mark: #dde7fb;\n";
constexpr std::string_view kSepiaControls =
    "    --tavrel-ui-bg: #fbf4e4;\n"
    "    --tavrel-ui-fg: #3a2e1f;\n"
    "    --tavrel-ui-accent: #8a4b08;\n"
    "    --tavrel-ui-line: #7a6a55;\n"
    "    --tavrel-ui-mark: #eedfbf;\n";
constexpr std::string_view kDarkControls =
    "    --tavrel-ui-bg: #262626;\n"
    "    --tavrel-ui-fg: #eeeeee;\n"
    "    --tavrel-ui-accent: #8ab4f8;\n"
    "    --tavrel-ui-line: #9a9a9a;\n"
    "    --tavrel-ui-mark: #3b4a63;\n";

std::string_view theme_media(ColorScheme scheme) {
  switch (scheme) {
    case ColorScheme::Light:
      return "not all";
    case ColorScheme::Dark:
      return "screen";
    case ColorScheme::Auto:
      return "screen and (prefers-color-scheme: dark)";
  }
  return "not all";
}

}  // namespace

std::string reader_stylesheet(const PageSettings& page) {
  std::string out = "\n/* tavrel: reader */\n:root {\n";
  out += kLightControls;
  out += "}\n";
  // The settings' scales, which the script puts on <html> with the
  // attribute that turns them on.
  out += "html[data-tavrel-size] {\n    --min-font-size: calc(";
  out += page.min_font_size;
  out += " * var(--tavrel-text-scale, 1));\n}\n";
  out +=
      "html[data-tavrel-size] body {\n"
      "    font-size: calc(var(--base-font-size) * var(--tavrel-text-scale, 1));\n"
      "}\n";
  out += "html[data-tavrel-width] body {\n    max-width: calc(";
  out += page.max_width;
  out += " * var(--tavrel-column-scale, 1));\n}\n";
  out +=
      "html[data-tavrel-theme=\"sepia\"] {\n"
      "    color-scheme: light;\n"
      "    --outside-bgcolor: #d8cbb0;\n"
      "    --inside-bgcolor: #f6efdf;\n";
  out += kSepiaControls;
  out +=
      "}\n"
      "html[data-tavrel-theme=\"sepia\"] body {\n"
      "    color: #3a2e1f;\n"
      "}\n";
  // A list of the contents whose entries carry their own numbers.
  out +=
      "nav.tavrel-toc ol.tavrel-toc-numbered {\n"
      "    list-style: none;\n"
      "}\n";
  // The host holds only fixed and absolutely placed boxes; the blocks that
  // --fast-open leaves for later are the book's.
  out +=
      "tavrel-reader {\n"
      "    display: block !important;\n"
      "    position: absolute !important;\n"
      "    top: 0 !important;\n"
      "    left: 0 !important;\n"
      "    width: 0 !important;\n"
      "    height: 0 !important;\n"
      "    margin: 0 !important;\n"
      "    padding: 0 !important;\n"
      "    content-visibility: visible !important;\n"
      "    contain: none !important;\n"
      "}\n"
      "@media print {\n"
      "    tavrel-reader {\n"
      "        display: none !important;\n"
      "    }\n"
      "}\n";
  return out;
}

std::string dark_theme_element(ColorScheme scheme, std::string_view dark_rules) {
  std::string out = "<style id=\"";
  out += kDarkThemeId;
  out += "\" media=\"";
  out += theme_media(scheme);
  out += "\">";
  append_style_text(out, dark_rules);
  out += ":root {\n";
  out += kDarkControls;
  out += "}\n</style>\n";
  return out;
}

}  // namespace tavrel::output
