/*
 * Checks how url(...) references are found in stylesheet text and decoded. Each result gives a
 * range of the text and a value, and the tests compare both, so a wrong offset shows up as well as
 * a wrong value. The tables cover the accepted forms, the CSS escapes, and the places where
 * something that looks like a URL must be passed over without losing the valid ones behind it.
 */
#include "css/urls.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrel::css {
namespace {

// A found reference as the test writes it: the text it spans and its value.
struct Found {
  std::string text;
  std::string value;
  bool operator==(const Found&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Found.
// PrintToString shows control characters as escapes.
void PrintTo(const Found& f, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(f.text) << ", " << ::testing::PrintToString(f.value)
      << "}";
}

std::vector<Found> found_in(std::string_view css) {
  std::vector<Found> out;
  for (const UrlReference& url : find_url_references(css)) {
    // `end` is exclusive: the range runs from the `u` up to and including the closing parenthesis.
    out.push_back({std::string(css.substr(url.begin, url.end - url.begin)), url.value});
  }
  return out;
}

TEST(FindUrlReferences, ReadsEveryFormOfUrl) {
  struct Case {
    std::string_view name, css;
    std::vector<Found> want;
  };
  // The text keeps quotes and inner white space, the value drops them: `url( "a b.png" )` has the
  // value `a b.png`.
  const Case cases[] = {
      {"unquoted", "a { b: url(images/a.png) }", {{"url(images/a.png)", "images/a.png"}}},
      {"double-quoted", R"(src: url("f.ttf"))", {{R"(url("f.ttf"))", "f.ttf"}}},
      {"single-quoted", "src: url('f.ttf')", {{"url('f.ttf')", "f.ttf"}}},
      {"white space inside the parentheses",
       "x: url(  a.png\n\t)",
       {{"url(  a.png\n\t)", "a.png"}}},
      {"white space around a quoted URL",
       "x: url( \"a b.png\" )",
       {{"url( \"a b.png\" )", "a b.png"}}},
      {"any letter case",
       "x: URL(a.png) Url(b.png)",
       {{"URL(a.png)", "a.png"}, {"Url(b.png)", "b.png"}}},
      {"right after a colon or a comma",
       "src:url(a.woff),url(b.ttf)",
       {{"url(a.woff)", "a.woff"}, {"url(b.ttf)", "b.ttf"}}},
      {"several in one declaration, in order",
       "src: local(\"X\"), url(x.woff2) format(\"woff2\"), url(x.ttf)",
       {{"url(x.woff2)", "x.woff2"}, {"url(x.ttf)", "x.ttf"}}},
      {"empty", "x: url() url(\"\")", {{"url()", ""}, {"url(\"\")", ""}}},
      {"percent-escapes stay (URL decoding is not the stylesheet's)",
       "x: url(a%20b.png)",
       {{"url(a%20b.png)", "a%20b.png"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(found_in(c.css), c.want) << c.name;
}

TEST(FindUrlReferences, DecodesCssEscapes) {
  struct Case {
    std::string_view name, css, value;
  };
  // A hex escape takes up to six digits and one white space after them, so `\e9 .png` loses its
  // space, while `\00004a` is complete and ends before the dot. `\110000` is one above the last
  // code point, U+10FFFF.
  const Case cases[] = {
      {"escaped parenthesis and space in an unquoted URL", R"(url(a\)\ b.png))", "a) b.png"},
      {"hex escape ends at a space, which it takes", R"(url(caf\e9 .png))", "caf\xc3\xa9.png"},
      {"hex escape of six digits needs no space", R"(url(\00004a.png))", "J.png"},
      {"hex escape ends at a non-hex character", R"(url(\4a.png))", "J.png"},
      {"zero, surrogate and too large become U+FFFD", R"(url(\0\d800\110000))",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"escaped quote in a quoted URL", R"(url("a\"b.png"))", "a\"b.png"},
      {"line continuation in a quoted URL", "url(\"a\\\nb.png\")", "ab.png"},
      {"escaped non-ASCII character", "url(\\\xc3\xa9.png)", "\xc3\xa9.png"},
      {"the other quote in a string", R"(url("it's.png"))", "it's.png"},
  };
  for (const Case& c : cases) {
    const auto found = find_url_references(c.css);
    // ASSERT, because found[0] is read next.
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].value, c.value) << c.name;
  }
}

TEST(FindUrlReferences, SkipsWhatIsNoUrl) {
  struct Case {
    std::string_view name, css;
    std::vector<Found> want;
  };
  // An invalid URL is skipped up to its closing parenthesis. If the scan went on at the quote in
  // `url(a"b.png) url(c.png)`, the rest would be read as a string and c.png would be lost. An open
  // string, by contrast, ends at the line feed, so the URL on the next line is found.
  const Case cases[] = {
      {"inside a comment", "/* url(a.png) */ x: url(b.png)", {{"url(b.png)", "b.png"}}},
      {"an unclosed comment hides the rest",
       "x: url(a.png) /* url(b.png)",
       {{"url(a.png)", "a.png"}}},
      {"inside a double-quoted string",
       R"-(content: "url(a.png)"; x: url(b.png))-",
       {{"url(b.png)", "b.png"}}},
      {"inside a single-quoted string with an escaped quote", R"(content: 'it\'s url(a.png)')", {}},
      {"a string ends at its line", "content: \"open\nx: url(b.png)", {{"url(b.png)", "b.png"}}},
      {"part of another function's name", "x: myurl(a.png) -url(b.png) _url(c.png)", {}},
      {"escaped u", R"(x: \url(a.png))", {}},
      {"quote in an unquoted URL", "x: url(a\"b.png) url(c.png)", {{"url(c.png)", "c.png"}}},
      {"white space inside an unquoted URL, up to its end",
       "x: url(a b'.png) url(c.png)",
       {{"url(c.png)", "c.png"}}},
      {"parenthesis inside an unquoted URL", "x: url(a(b.png)", {}},
      {"control character in an unquoted URL", "x: url(a\x01.png)", {}},
      {"escaped newline in an unquoted URL", "x: url(a\\\nb.png)", {}},
      {"something after a quoted URL", R"-(x: url("a.png" x))-", {}},
      {"unclosed string", "x: url(\"a.png)\n", {}},
      {"no closing parenthesis", "x: url(a.png", {}},
      {"no parenthesis", "x: url a.png", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found_in(c.css), c.want) << c.name;
}

}  // namespace
}  // namespace tavrel::css
