#include "output/base_stylesheet.h"

#include <initializer_list>
#include <string_view>

namespace tavrel::output {

namespace {

// The img rule's sizes. The book's own rules follow the base stylesheet, so
// without !important its sizes win over `height: auto`, while the size
// attributes (width="200" height="300") do not: the width then sets the
// height, in proportion. A box that the book sized in both directions and
// the column narrows shows the whole image undistorted.
constexpr std::string_view kNaturalSizes =
    "    height: auto !important;\n"
    "    width: auto !important;\n";
constexpr std::string_view kBookSizes =
    "    height: auto;\n"
    "    object-fit: contain;\n";

}  // namespace

std::string base_stylesheet(const PageSettings& o, ImageSizes images) {
  // Fixed text and option values alternate; every piece is appended as it is.
  // clang-format off
  const std::initializer_list<std::string_view> pieces = {
      "/* tavrel */\n"
      "\n"
      ":root {\n"
      "    --base-font-size: ", o.base_font_size, ";\n"
      "    --base-font-family: ", o.base_font_family, ";\n"
      "    --monospace-font-family: ", o.monospace_font_family, ";\n"
      "    --min-font-size: ", o.min_font_size, ";\n"
      "    --min-line-height: ", o.min_line_height, ";\n"
      "    --inside-margin-when-wide: ", o.inside_margin_when_wide, ";\n"
      "    --inside-margin-when-narrow: ", o.inside_margin_when_narrow, ";\n"
      "    --outside-bgcolor: ", o.outside_bgcolor_or_default(), ";\n"
      "    --inside-bgcolor: ", o.inside_bgcolor_or_default(), ";\n"
      "}\n"
      "\n"
      "html {\n"
      "    background-color: var(--outside-bgcolor);\n"
      "}\n"
      "\n"
      "body {\n"
      "    background-color: var(--inside-bgcolor);\n"
      "    max-width: ", o.max_width, ";\n"
      "    margin: 0 auto;\n"
      "    padding: var(--inside-margin-when-narrow);\n"
      "\n"
      "    line-height: var(--min-line-height);\n"
      "\n"
      "    font-size: var(--base-font-size);\n"
      "    -webkit-text-size-adjust: none;\n"
      "    text-size-adjust: none;\n"
      "\n"
      "    font-family: var(--base-font-family);\n"
      "\n"
      "    /* Without word-break: break-word, iOS Safari 16.1 lets\n"
      "     * very long words e.g. URLs widen the page */\n"
      "    word-break: break-word;\n"
      "}\n"
      "\n"
      // The column plus a narrow margin on each side fits from this width on.
      "@media only screen and (min-width: calc(", o.inside_margin_when_narrow, " + ", o.max_width,
      " + ", o.inside_margin_when_narrow, ")) {\n"
      "    body {\n"
      "        padding: var(--inside-margin-when-wide);\n"
      "    }\n"
      "}\n"
      "\n"
      "sup, sub {\n"
      "    /* !important because books often put a vertical-align: 0.55em or similar on <sup> elements */\n"
      "    vertical-align: baseline !important;\n"
      "    position: relative;\n"
      "    top: -0.4em;\n"
      "}\n"
      "sub {\n"
      "    top: 0.4em;\n"
      "}\n"
      "\n"
      "img {\n"
      "    max-width: 100%;\n"
      "\n",
      images == ImageSizes::Book ? kBookSizes : kNaturalSizes,
      "\n"
      "    /* Some books have images for e.g. mathematical formulas in the middle of a paragraph,\n"
      "     * and we can make these look a little less terrible by vertical-aligning them to the\n"
      "     * middle instead of the bottom. */\n"
      "    vertical-align: middle;\n"
      "}\n"
      "\n"
      "/* Center the cover when the image is smaller than the max-width */\n"
      "img.tavrel-cover {\n"
      "    display: block;\n"
      "    margin: 1em auto;\n"
      "}\n"
      "\n"
      "/* calibre */\n",
  };
  // clang-format on
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view piece : pieces) out += piece;
  return out;
}

}  // namespace tavrel::output
