/*
 * Checks how the src declarations of @font-face blocks are found in CSS and split into their
 * sources. font_source_lists gives ranges into the text rather than strings; source_texts_of cuts
 * those ranges out, so that each case can state the exact text it expects.
 */
#include "css/font_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::css {
namespace {

// Each list as its declaration's text and its sources' texts.
struct SourceTexts {
  std::string declaration;
  std::vector<std::string> sources;
  bool operator==(const SourceTexts&) const = default;
};

// Gives one element for each list found, so a face with two src declarations yields two. The
// ranges are offsets into css, so the texts must be cut from the very text that was searched.
std::vector<SourceTexts> source_texts_of(std::string_view css) {
  std::vector<SourceTexts> out;
  for (const FontSourceList& list : font_source_lists(css)) {
    SourceTexts texts{std::string(css.substr(list.declaration.begin, list.declaration.size())), {}};
    for (const TextRange& source : list.sources)
      texts.sources.emplace_back(css.substr(source.begin, source.size()));
    out.push_back(std::move(texts));
  }
  return out;
}

TEST(FontSourceLists, FindsEachSourceOfEachFontFace) {
  struct Case {
    std::string_view name, css;
    std::vector<SourceTexts> want;
  };
  // A declaration takes in its closing semicolon when there is one, while a source ends before the
  // comma and keeps its format() and a comment that follows it. A src without a source gives no
  // list at all. In a block that is cut off, the last source runs to the end of the text, as
  // local(b does.
  const Case cases[] = {
      {"as Calibre writes it",
       "@font-face {\n    font-family: \"Keeper\";\n    src: url(fonts/k.ttf)\n    }\n.k {\n"
       "    font-family: Keeper\n    }\n",
       {{"src: url(fonts/k.ttf)", {"url(fonts/k.ttf)"}}}},
      {"several sources, formats and local names",
       "@FONT-FACE{font-family:K;src:local('K Regular'), url(\"a,b.woff2\") format(\"woff2\"),"
       "url(a.ttf)format('truetype');font-weight:bold}",
       {{"src:local('K Regular'), url(\"a,b.woff2\") "
         "format(\"woff2\"),url(a.ttf)format('truetype');",
         {"local('K Regular')", "url(\"a,b.woff2\") format(\"woff2\")",
          "url(a.ttf)format('truetype')"}}}},
      {"commas and semicolons in unquoted URLs, strings and comments divide nothing",
       "@font-face { /* src: url(no.ttf) */ src: url(a;b,c.ttf) /* x, y; */, local(\"p;q\") }",
       {{"src: url(a;b,c.ttf) /* x, y; */, local(\"p;q\")",
         {"url(a;b,c.ttf) /* x, y; */", "local(\"p;q\")"}}}},
      {"two faces, and a src outside them",
       ".a { src: url(x.png) }\n@font-face{src:url(1.otf)}\n"
       "@font-face {\n  src: url(2.otf);\n  src: url(3.otf);\n}",
       {{"src:url(1.otf)", {"url(1.otf)"}},
        {"src: url(2.otf);", {"url(2.otf)"}},
        {"src: url(3.otf);", {"url(3.otf)"}}}},
      {"a face inside @media",
       "@media screen { @font-face { src: url(m.woff) } }",
       {{"src: url(m.woff)", {"url(m.woff)"}}}},
      {"another at-rule and an at-keyword in a string",
       "@font-feature-values F { src: url(no.ttf) } .a::before { content: \"@font-face {src:x}\" }",
       {}},
      {"an empty src", "@font-face { src: ; font-family: x }", {}},
      {"a block cut off",
       "@font-face { src: url(a.ttf), local(b",
       {{"src: url(a.ttf), local(b", {"url(a.ttf)", "local(b"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(source_texts_of(c.css), c.want);
  }
}

}  // namespace
}  // namespace tavrel::css
