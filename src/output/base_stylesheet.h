// The fixed stylesheet at the top of the output's <style> element: the reading
// layout (a centred column, its margins and colours, the base font) and the
// custom properties that the rewritten book stylesheet refers to. The head
// assembly calls it once per conversion.
//
//   std::string css = base_stylesheet(page);  // "/* tavrel */\n\n:root {\n..."
#pragma once

#include <string>
#include <string_view>

namespace tavrel::output {

// The reader's ten page settings, CSS values as the user gave them.
struct PageSettings {
  std::string_view base_font_size;
  std::string_view base_font_family;
  std::string_view monospace_font_family;
  std::string_view min_font_size;
  std::string_view max_width;
  std::string_view min_line_height;
  std::string_view inside_margin_when_wide;
  std::string_view inside_margin_when_narrow;
  std::string_view outside_bgcolor;
  std::string_view inside_bgcolor;
};

// The template with the ten settings written in as they are: no trimming, no
// validation, no escaping. Ends with the line "/* calibre */" and a line
// feed, after which the book's own rules follow.
std::string base_stylesheet(const PageSettings& page);

}  // namespace tavrel::output
