// The typefaces a book stylesheet declares with @font-face, and the family
// names of font stacks as CSS compares them. With --inline-stylesheet-
// resources a stack that starts with a face the book embeds keeps its place
// (the font stack replacement leaves it alone), so the book shows in the
// face it ships.
//
//   for (const FontFace& face : font_faces(css))
//     if (can_embed(face.urls)) kept.insert(face.family);
//   first_font_family("'My Face', serif")   // "my face"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::css {

struct FontFace {
  std::string family;             // as font_family_key gives it
  std::vector<std::string> urls;  // the url() values of its src, in order

  bool operator==(const FontFace&) const = default;
};

// Every @font-face block with a font-family, in order.
std::vector<FontFace> font_faces(std::string_view stylesheet);

// A family name as CSS matches it against @font-face: without the white
// space and the one pair of quotes around it, in ASCII lower case.
std::string font_family_key(std::string_view family);

// The key of a stack's first family.
std::string first_font_family(std::string_view stack);

}  // namespace tavrel::css
