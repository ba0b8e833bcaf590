// How every output file begins: the document type line, the <html> start tag
// (with the book's language and direction where they are known), the
// "<head>" that index.html begins with, the charset declaration, and the
// start of the header comment. The output file writes the document type
// line, the rewrite of index.html gives <html> its attributes and puts the
// rest right after the head start tag; the screening of inputs refuses a
// file that begins as an output does, of this version or an earlier one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::output {

// "<!DOCTYPE html>\n", which write_output puts before the document.
inline constexpr std::string_view kDoctypeLine = "<!DOCTYPE html>\n";

// First in the head, so that it lies in the first 1024 bytes, where a
// browser looks for it; index.html's own declaration is dropped.
inline constexpr std::string_view kCharsetDeclaration = "<meta charset=\"utf-8\">";

// "<!--\n\tebook converted to HTML with tavrel ", which opens the header comment.
inline constexpr std::string_view kHeaderCommentStart =
    "<!--\n\tebook converted to HTML with tavrel ";

// How outputs began before they declared their language and charset, and
// how an output of a book of unknown language begins without its charset
// declaration.
inline constexpr std::string_view kEarlierOutputStart =
    "<!DOCTYPE html>\n<html><head><!--\n\tebook converted to HTML with tavrel ";

enum class TextDirection { Ltr, Rtl };

// "ltr" or "rtl".
std::string_view direction_name(TextDirection direction);

// The direction an HTML dir attribute or an EPUB page-progression-direction
// names: "ltr" or "rtl" in any letter case, with HTML white space around it;
// nothing for "auto", "default" and everything else.
std::optional<TextDirection> text_direction(std::string_view value);

// What the <html> start tag says about the book: its language (a
// well-formed language tag) and its direction, each only when known.
struct DocumentLanguage {
  std::optional<std::string> language;
  std::optional<TextDirection> direction;

  bool operator==(const DocumentLanguage&) const = default;
};

// Whether `block` (the first bytes of a file) begins as an output of this
// program does, of any version: the document type line, "<html", a lang
// attribute with a well-formed tag and a dir attribute, each optional and in
// that order, "><head>", the charset declaration (optional), and the start
// of the header comment.
bool is_output_start(std::string_view block);

}  // namespace tavrel::output
