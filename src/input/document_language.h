// What the input book says of its language and the way its text runs, as the
// output's <html> start tag carries them: read from an EPUB's package and
// pages or a MOBI's header, each only when the book says it.
//
//   DocumentLanguage language{.language = language_tag(" de-CH\n"),
//                             .direction = text_direction("rtl")};
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::input {

enum class TextDirection { Ltr, Rtl };

// "ltr" or "rtl".
std::string_view direction_name(TextDirection direction);

// The direction an HTML dir attribute or an EPUB page-progression-direction
// names: "ltr" or "rtl" in any letter case, with HTML white space around it;
// nothing for "auto", "default" and everything else.
std::optional<TextDirection> text_direction(std::string_view value);

// The way text in the language `tag` (a well-formed language tag) runs: Rtl
// when its script, or the script the language is most likely written in,
// runs right to left (ar, he, fa, ur, yi, ..., az-Arab), else Ltr.
TextDirection language_direction(std::string_view tag);

// What the <html> start tag says about the book: its language (a
// well-formed language tag) and its direction, each only when known.
struct DocumentLanguage {
  std::optional<std::string> language;
  std::optional<TextDirection> direction;

  bool operator==(const DocumentLanguage&) const = default;
};

}  // namespace tavrel::input
