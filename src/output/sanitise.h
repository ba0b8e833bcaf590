// Text operations that make texts from outside the program (file names,
// metadata.opf, member names, font stacks, Calibre's streams) safe to place
// inside the header comment of the output, and the book stylesheet safe to
// place inside the <style> element. The head assembly is their caller; each
// is a pure function that makes one pass over its input.
//
//   std::string block = indent_lines(break_comment_terminators(redact_conversion_log(log)),
//   "\t\t");
//   append_comment_block(head, log_bytes, Redaction::ConversionLog, "\t\t");  // the same
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/byte_sink.h"
#include "base/indent.h"

namespace tavrel::output {

// The conversion log with the paths of the input and of the written HTMLZ
// replaced by "[…]": the line after an "InputFormatPlugin: " line (kept as
// "on […]" when it begins with "on ", dropped otherwise), and the rest of the
// lines that begin "HTMLZ output written to " or "Output saved to ". Every kept
// line ends with one line feed; a carriage return before a line end is dropped.
std::string redact_conversion_log(std::string_view text);

// `text` with every "-->" and every "--!>" (left to right, not overlapping)
// replaced, so that the text cannot end an HTML comment.
std::string break_comment_terminators(std::string_view text);

enum class Redaction { None, ConversionLog };

// indent_lines(break_comment_terminators(R(decode_utf8_lossy(bytes))), indent),
// with R redact_conversion_log for Redaction::ConversionLog and nothing for
// None, appended to `out` in one pass without the intermediate texts: a
// converter log of a gigabyte is held once as it came and once in the head.
void append_comment_block(std::string& out, std::string_view bytes, Redaction redaction,
                          std::string_view indent);

// The length of what append_comment_block appends, without building it.
std::size_t comment_block_size(std::string_view bytes, Redaction redaction,
                               std::string_view indent);

// The book stylesheet as it may stand in a <style> element: every "</style"
// (in any letter case) becomes "<\/style", which in a CSS string or comment
// stands for the same characters but cannot end the element.
void append_style_text(std::string& out, std::string_view stylesheet);
// The same text, written into `out`. Pieces of one stylesheet may be written
// one by one when no "</style" can span two of them (a piece that follows
// begins with neither "/" nor a letter of "style").
void write_style_text(ByteSink& out, std::string_view stylesheet);

// The length of what append_style_text appends.
std::size_t style_text_size(std::string_view stylesheet);

}  // namespace tavrel::output
