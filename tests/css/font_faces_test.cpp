/*
 * Checks that font_faces collects the family and source addresses of @font-face rules, and that
 * family names are reduced to comparable keys.
 */
#include "css/font_faces.h"

#include <gtest/gtest.h>

namespace tavrel::css {
namespace {

TEST(FontFaces, FindsEachFacesFamilyAndSources) {
  const std::string css =
      "@font-face {\n    font-family: \"My Face\";\n    src: url(fonts/a.woff2) format(\"woff2\"), "
      "url('fonts/a.ttf')\n}\n"
      "p {\n    font-family: Other;\n    background: url(x.png)\n}\n"
      "@FONT-FACE {\n    src: url(b.otf);\n    font-family: Plain\n}\n"
      "@font-face {\n    src: url(nameless.ttf)\n}\n";
  // The url() in the p rule is not a font source, and the last face is left out because it has no
  // family to be found by.
  EXPECT_EQ(font_faces(css), (std::vector<FontFace>{
                                 {"my face", {"fonts/a.woff2", "fonts/a.ttf"}},
                                 {"plain", {"b.otf"}},
                             }));
}

TEST(FontFaces, FamilyKeysAreUnquotedTrimmedAndInLowerCase) {
  EXPECT_EQ(font_family_key("  'Keeper Italic' "), "keeper italic");
  EXPECT_EQ(font_family_key("\"Keeper\""), "keeper");
  // Quotes come off only as a matching pair, so a name with mixed ones keeps both.
  EXPECT_EQ(font_family_key("\"Keeper'"), "\"keeper'");
  EXPECT_EQ(first_font_family("\"Voyage Mono\", \"Courier New\", monospace"), "voyage mono");
  EXPECT_EQ(first_font_family("MyBookFont"), "mybookfont");
}

}  // namespace
}  // namespace tavrel::css
