/*
 * Pins which character references decoded_for_checks resolves in an attribute value and which it
 * leaves as written.
 */
#include "html/attribute_text.h"

#include <gtest/gtest.h>

namespace tavrel::html {
namespace {

// Numeric references need no semicolon: "&#106avascript" stops at the "a" and gives "j". Named
// ones do, so "&colon" stays. Zero, surrogates, numbers above 0x10FFFF and a raw NUL all become
// U+FFFD, and a bare "&#" or "&#x;" is copied unchanged.
TEST(DecodedForChecks, DecodesWhatCouldHideALetterAColonOrWhiteSpace) {
  struct Case {
    std::string_view name, as_written, want;
  };
  const Case cases[] = {
      {"plain", "javascript:x", "javascript:x"},
      {"decimal", "&#106;&#97;", "ja"},
      {"hexadecimal in either case", "&#x6A;&#X41;", "jA"},
      {"no semicolon", "&#106avascript", "javascript"},
      {"leading zeros", "&#0000058;", ":"},
      {"beyond ASCII", "&#233;&#x1F600;", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"zero, a surrogate, too large", "&#0;&#xD800;&#x110000;",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"NUL", std::string_view("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},
      {"the named ones that matter", "&Tab;&NewLine;&colon;&semi;&fjlig;", "\t\n:;fj"},
      {"the usual ones", "&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"others as written", "&shy;&nbsp;&colon", "&shy;&nbsp;&colon"},
      {"no reference", "& &# &#x; &;", "& &# &#x; &;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoded_for_checks(c.as_written), c.want);
  }
}

}  // namespace
}  // namespace tavrel::html
