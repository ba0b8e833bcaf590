// The fixed stylesheet at the top of the output's <style> element: the reading
// layout (a centred column, its margins and colours, the base font) and the
// custom properties that the rewritten book stylesheet refers to. The head
// assembly calls it once per conversion.
//
//   std::string css = base_stylesheet(options);  // "/* tavrel */\n\n:root {\n..."
#pragma once

#include <string>

#include "cli/options.h"

namespace tavrel::output {

// The template with the ten stylesheet settings of `options` written in as
// they are: no trimming, no validation, no escaping. Ends with the line
// "/* calibre */" and a line feed, after which the book's own rules follow.
std::string base_stylesheet(const ConvertCommand& options);

}  // namespace tavrel::output
