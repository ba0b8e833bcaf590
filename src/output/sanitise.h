// Text operations that make texts from outside the program (file names,
// metadata.opf, member names, font stacks, Calibre's streams) safe to place
// inside the header comment of the output. The head assembly is their caller;
// each is a pure function that makes one pass over its input.
//
//   std::string block = indent_lines(break_comment_terminators(redact_conversion_log(log)),
//   "\t\t");
#pragma once

#include <string>
#include <string_view>

namespace tavrel::output {

// The conversion log with the paths of the input and of the written HTMLZ
// replaced by "[…]": the line after an "InputFormatPlugin: " line (kept as
// "on […]" when it begins with "on ", dropped otherwise), and the rest of the
// lines that begin "HTMLZ output written to " or "Output saved to ". Every kept
// line ends with one line feed; a carriage return before a line end is dropped.
std::string redact_conversion_log(std::string_view text);

// `text` with every "-->" (left to right, not overlapping) replaced, so that
// the text cannot end an HTML comment.
std::string break_comment_terminators(std::string_view text);

// `text` with `indent` put at its start and after every line feed, a final
// line feed included.
std::string indent_lines(std::string_view text, std::string_view indent);

}  // namespace tavrel::output
