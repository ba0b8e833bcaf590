// The reader's minimum line height and font size over the book's own: the
// stylesheet rules write a book's line-height or font-size declaration as the
// larger of its value and the minimum, in a form the browser accepts. max()
// takes only values of one kind, and the minimum's kind is known only when
// the variable is filled in, where a mismatch is no longer dropped but makes
// the element inherit: so a number meets a number, a length a length, and a
// line height whose kind differs from the minimum's is turned into a length,
// a number N being N times 1em. A priority goes after the max(); a keyword
// that max() cannot take is written as the size it stands for (x-large,
// normal) or left as it is (inherit); a value whose kind is not known stays
// the book's declaration alone; a comment that the line leaves open stays
// after the declaration, where it cannot swallow the max().
//
//   std::string out;
//   write_raised_to_minimum("    ", Minimum::FontSize, "2em !important", SizeKind::Length, out);
//   // out: "    font-size: max(2em, var(--min-font-size)) !important; /* tavrel */"
#pragma once

#include <string>
#include <string_view>

namespace tavrel::css {

enum class Minimum { LineHeight, FontSize };

// What a size is to max(): a number (1.4, calc(2 * 0.7)), a length or a
// percentage (1.5em, 133%, calc(1em + 2px)), or not known before the page
// computes it (var(), env(), a keyword).
enum class SizeKind { Number, Length, Unknown };

// The kind of `value` (a property value without priority or comments).
SizeKind size_kind(std::string_view value);

// Appends the declaration of `minimum`'s property for the book's `value` (the
// rest of its line, without a final ";"), indented by `indent`, to `out`;
// `minimum_kind` is the kind of the minimum's own value. False, with nothing
// appended, when the book's line is best left as it is: a value that holds
// nothing but comments and a priority, or one that no max() can take.
bool write_raised_to_minimum(std::string_view indent, Minimum minimum, std::string_view value,
                             SizeKind minimum_kind, std::string& out);

}  // namespace tavrel::css
