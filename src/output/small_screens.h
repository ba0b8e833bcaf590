// The reading styles of --fit-small-screens: below the width at which the
// base stylesheet's column gets its narrow margins, every element is kept
// within the column. Tables and preformatted text scroll inside themselves
// (a table's cells keep their words and numbers whole),
// a book's min-width is capped at the column, and a float of fixed width
// (margin numbers of 1em) grows to hold its text instead of stacking it
// character by character. The head puts the text after the book stylesheet,
// inside the same <style>.
//
//   std::string css = small_screen_stylesheet(book_stylesheet, page);
#pragma once

#include <string>
#include <string_view>

#include "output/base_stylesheet.h"

namespace tavrel::output {

// The stylesheet text. Book text in it (selectors, sizes) is copied as it
// stands; the head escapes it as it does the book stylesheet.
std::string small_screen_stylesheet(std::string_view book_stylesheet, const PageSettings& page);

}  // namespace tavrel::output
