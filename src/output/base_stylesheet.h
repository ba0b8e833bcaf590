// The fixed stylesheet at the top of the output's <style> element: the reading
// layout (a centred column, its margins and colours, the base font) and the
// custom properties that the rewritten book stylesheet refers to. The head
// assembly calls it once per conversion.
//
//   std::string css = base_stylesheet(page);  // "/* tavrel */\n\n:root {\n..."
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::output {

// The page's background colours when none is given.
inline constexpr std::string_view kDefaultOutsideBgcolor = "#888";
inline constexpr std::string_view kDefaultInsideBgcolor = "#e9e9e9";

// The reader's ten page settings, CSS values as the user gave them, each
// starting out as the program's default. The two colours stay absent unless
// given: a colour the user chose, even the default one, is kept on a dark
// page, where a default one gets its dark counterpart.
struct PageSettings {
  std::string base_font_size = "15px";
  std::string base_font_family = "sans-serif";
  std::string monospace_font_family = "monospace";
  std::string min_font_size = "13px";
  std::string max_width = "5in";
  std::string min_line_height = "1.53333333";
  std::string inside_margin_when_wide = "32px";
  std::string inside_margin_when_narrow = "16px";
  std::optional<std::string> outside_bgcolor;
  std::optional<std::string> inside_bgcolor;

  std::string_view outside_bgcolor_or_default() const {
    return outside_bgcolor ? std::string_view(*outside_bgcolor) : kDefaultOutsideBgcolor;
  }
  std::string_view inside_bgcolor_or_default() const {
    return inside_bgcolor ? std::string_view(*inside_bgcolor) : kDefaultInsideBgcolor;
  }

  bool operator==(const PageSettings&) const = default;
};

// How images are sized: at their natural size within the column whatever the
// book says (the fixed pixel sizes many books put on every image would
// stretch an image the column narrows), or as the book sizes them
// (--keep-image-sizes), still within the column and in proportion.
enum class ImageSizes { Natural, Book };

// The template with the ten settings written in as they are: no trimming, no
// validation, no escaping. Ends with the line "/* calibre */" and a line
// feed, after which the book's own rules follow.
std::string base_stylesheet(const PageSettings& page, ImageSizes images = ImageSizes::Natural);

}  // namespace tavrel::output
