// Whether an entry of the table of contents carries its own number, so that
// the list's numbers would show it twice ("5. Chapter 1. Loomings.", "4. 4.
// Package Metadata"). The list of the reading layer leaves its own out where
// most entries carry one.
//
//   carries_own_number("Chapter 12. The Carpet-Bag")  // true
//   carries_own_number("Loomings")                    // false
#pragma once

#include <string_view>

namespace tavrel::contents {

// `link_text` is the entry's text as the list writes it (character
// references as written). A number is a word that starts with a digit, or a
// Roman numeral in capitals: as the first word when it ends in ".", ":" or
// ")" ("IV."), as the second after a word such as "Chapter" or "Part"
// ("Part II"). A word of digits first counts as well ("1984").
bool carries_own_number(std::string_view link_text);

}  // namespace tavrel::contents
