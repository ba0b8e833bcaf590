// The word that labels the table of contents, in the book's language: the
// one its own books use for the list ("Inhalt", "Table des matières",
// "目次"), for the languages most e-books are written in; English for any
// other, or for a book whose language is not known, with the language that
// the label is then in.
//
//   contents_label("de-CH")   // {"Inhalt", ""}
//   contents_label("tlh")     // {"Contents", "en"}
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::contents {

struct ContentsLabel {
  std::string_view text;  // HTML text
  std::string_view lang;  // empty: the book's own language
};

// `language`: the book's BCP 47 tag, when known.
ContentsLabel contents_label(const std::optional<std::string>& language);

}  // namespace tavrel::contents
