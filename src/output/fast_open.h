// The reading styles of --fast-open: a long book opens at once because the
// browser lays out only the blocks near the screen (content-visibility:
// auto), each held at an estimated size until it is shown and at the size
// it had once it has been. Find-in-page, links to ids and to text, and
// tabbing still reach every block, and printing lays out all of them. The
// head puts the text after the book stylesheet, inside the same <style>.
//
//   std::string css = fast_open_stylesheet();
#pragma once

#include <string>

namespace tavrel::output {

std::string fast_open_stylesheet();

}  // namespace tavrel::output
