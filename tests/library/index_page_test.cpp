/*
 * Checks the page that lists converted books, and that a later run can read its entries back from
 * it. Each book appears twice in the page, as a visible list item and as a record in a comment, so
 * the tests look at the markup and then compare what read_index_entries() returns. Entries come
 * back in page order, sorted by title, not in the order given. Records are checked when read, and
 * one that fails is dropped whole.
 */
#include "library/index_page.h"

#include <gtest/gtest.h>

#include "base/version.h"
#include "output/document_start.h"

namespace tavrel::library {
namespace {

// The text has the plus, slash and equals signs of base64, which must survive both the attribute
// and the record.
const std::string kThumb = "data:image/jpeg;base64,/9j/4AAQ+/=";

TEST(IndexPage, ListsEachBookSortedByTitleAndReadsItBack) {
  const std::vector<IndexEntry> entries = {
      {"SF/Dune.mobi.html", {"Dune", "Frank Herbert", kThumb}},
      {"a b/Émile.epub.html", {"émile", "Jean-Jacques Rousseau", ""}},
      {"Asimov.epub.html", {"Foundation", "Isaac Asimov", kThumb}},
  };
  const std::string page = index_page_text("Library", entries);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">" +
                               std::string(kIndexCommentStart) + std::string(kVersion) +
                               "\n\tbooks: 3\n-->\n"));
  EXPECT_NE(page.find("<title>Library</title>"), std::string::npos);
  const std::size_t dune = page.find("<li><a href=\"SF/Dune.mobi.html\">");
  const std::size_t foundation = page.find("<li><a href=\"Asimov.epub.html\">");
  // The link is percent-encoded byte by byte in UTF-8: the space becomes %20 and É becomes %C3%89,
  // while the slash between folders stays.
  const std::size_t emile = page.find("<li><a href=\"a%20b/%C3%89mile.epub.html\">");
  ASSERT_NE(dune, std::string::npos);
  ASSERT_NE(foundation, std::string::npos);
  ASSERT_NE(emile, std::string::npos);
  EXPECT_LT(dune, foundation);
  EXPECT_LT(foundation, emile);  // "é" sorts after ASCII letters
  EXPECT_NE(page.find("<span class=\"cover\"><img src=\"" + kThumb +
                      "\" alt=\"\"></span>"
                      "<span class=\"title\">Dune</span><span class=\"authors\">Frank Herbert"
                      "</span>"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"cover\"><span class=\"none\"></span></span>"),
            std::string::npos);
  std::vector<IndexEntry> back = read_index_entries(page);
  ASSERT_EQ(back.size(), 3u);
  // The order is that of the titles, so the third entry given comes back second.
  EXPECT_EQ(back[0], entries[0]);
  EXPECT_EQ(back[1], entries[2]);
  EXPECT_EQ(back[2], entries[1]);
}

// The page is in the language of most of its books; each book in another
// says its own, and a later run reads them back.
TEST(IndexPage, ThePageIsInTheLanguageOfMostOfItsBooks) {
  // Two books in ja outvote one in en-GB. The book without a language does not vote and gets no
  // attribute of its own.
  const std::vector<IndexEntry> entries = {
      {"a.html", {"A", "", "", "ja"}},
      {"b.html", {"B", "", "", "en-GB"}},
      {"c.html", {"C", "", "", ""}},
      {"d.html", {"D", "", "", "ja"}},
  };
  const std::string page = index_page_text("L", entries);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"ja\"><head><!--")) << page;
  EXPECT_NE(page.find("\n<li><a href=\"a.html\">"), std::string::npos);
  EXPECT_NE(page.find("\n<li lang=\"en-GB\"><a href=\"b.html\">"), std::string::npos);
  EXPECT_NE(page.find("\n<li><a href=\"c.html\">"), std::string::npos);
  // The titles are already in order here, so the list can be compared as it was given.
  EXPECT_EQ(read_index_entries(page), entries);
  // No language known: the page's own, English.
  EXPECT_TRUE(index_page_text("L", {{"c.html", {"C", "", ""}}})
                  .starts_with("<!DOCTYPE html>\n<html lang=\"en\"><head>"));
}

TEST(IndexPage, TheColoursFollowTheColourScheme) {
  const std::vector<IndexEntry> entries = {{"a.html", {"A", "", ""}}};
  const std::string light = index_page_text("L", entries);
  const std::string dark = index_page_text("L", entries, output::ColorScheme::Dark);
  const std::string automatic = index_page_text("L", entries, output::ColorScheme::Auto);
  constexpr std::string_view kDark =
      ":root { color-scheme: dark; --outside: #111; --inside: #1e1e1e; --text: #ddd;";
  // The default is the light scheme, which must hold no dark rule at all.
  EXPECT_EQ(light.find(kDark), std::string::npos);
  EXPECT_NE(light.find(":root { --outside: #888; --inside: #e9e9e9; --text: #000;"),
            std::string::npos);
  // The text just before the rule tells the two placements apart: after a closing brace it follows
  // another rule, while in the automatic page it comes first inside the media query.
  EXPECT_NE(dark.find("}\n" + std::string(kDark)), std::string::npos);
  EXPECT_NE(automatic.find("@media (prefers-color-scheme: dark) {\n" + std::string(kDark)),
            std::string::npos);
}

TEST(IndexPage, TellsAnIndexPageOfAnyVersion) {
  struct Case {
    std::string_view name;
    std::string text;
    bool want;
  };
  // The language may vary between pages, so the start cannot be compared as one fixed string; what
  // stands in the attribute must still be a language tag. A page without books counts as an index
  // page too.
  const Case cases[] = {
      {"an earlier version's", std::string(kIndexPageStart) + "0.7.2\n", true},
      {"with its language",
       "<!DOCTYPE html>\n<html lang=\"pt-BR\">" + std::string(kIndexCommentStart) + "0.7.3\n",
       true},
      {"today's", index_page_text("L", {}), true},
      {"a language that is no tag",
       "<!DOCTYPE html>\n<html lang=\"a b\">" + std::string(kIndexCommentStart), false},
      {"a book's output", std::string(output::kEarlierOutputStart) + "0.7.2\n", false},
      {"another page", "<!DOCTYPE html>\n<html><head><title>x</title>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_index_page(c.text), c.want);
  }
}

TEST(IndexPage, ABooksTextsStayInTheirPlace) {
  // Each text tries to leave its place: the title closes its element and a comment, the authors
  // hold both kinds of quote, and the last byte is not valid UTF-8.
  const IndexEntry hostile{"<i>.html",
                           {"</span><script>alert(1)</script>--> <!--", "\"a' & b\xFF", ""}};
  const std::string page = index_page_text("<b>Mine</b>", {hostile});
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  // The same name is written in two ways: percent-encoded in the link, and with character
  // references, without its .html, in the visible text.
  EXPECT_NE(page.find("<li><a href=\"%3Ci%3E.html\">"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"file\">&lt;i&gt;</span>"), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;b&gt;Mine&lt;/b&gt;</title>"), std::string::npos);
  EXPECT_NE(
      page.find("<span class=\"title\">&lt;/span&gt;&lt;script&gt;alert(1)&lt;/script&gt;"
                "--&gt; &lt;!--</span><span class=\"authors\">&quot;a&#39; &amp; b\xEF\xBF\xBD"
                "</span>"),
      std::string::npos);
  // The one "-->" of the head comment; each record ends with its own.
  EXPECT_EQ(page.find("-->"), page.find("\n-->\n") + 1);
  const auto back = read_index_entries(page);
  ASSERT_EQ(back.size(), 1u);
  // The visible text shows the bad byte as U+FFFD, but the record keeps it exactly, so the entry
  // read back equals the one given.
  EXPECT_EQ(back[0], hostile);
}

TEST(IndexPage, OneEntryPerOutputTheLaterKept) {
  const std::string page = index_page_text(
      "L", {{"a.html", {"Old", "", ""}}, {"b.html", {"B", "", ""}}, {"a.html", {"New", "", ""}}});
  // Entries are matched by their output's path, not by title: a.html is given twice and just the
  // later card is left. It then sorts by its new title, after B.
  const auto back = read_index_entries(page);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].card.title, "B");
  EXPECT_EQ(back[1].card.title, "New");
}

TEST(IndexPage, ReadsBackOnlyWhatStaysInTheFolder) {
  struct Case {
    std::string_view name;
    std::string record;
    bool kept;
  };
  // The path is judged after decoding: %2E%2E is a step up just like two dots, %3A gives the colon
  // of a scheme and %5C a backslash. A bad thumbnail drops the whole record and not just the
  // picture, and only a JPEG in base64 is accepted of those here.
  const Case cases[] = {
      {"plain", "href=a.html title=A authors= thumbnail=", true},
      {"below", "href=x/y/a.html title=A authors= thumbnail=", true},
      {"up", "href=../a.html title=A authors= thumbnail=", false},
      {"up, encoded", "href=%2E%2E/a.html title=A authors= thumbnail=", false},
      {"absolute", "href=/etc/passwd title=A authors= thumbnail=", false},
      {"a scheme", "href=javascript%3Aalert(1) title=A authors= thumbnail=", false},
      {"a backslash", "href=..%5Ca.html title=A authors= thumbnail=", false},
      {"an empty part", "href=a//b.html title=A authors= thumbnail=", false},
      {"another kind of picture",
       "href=a.html title=A authors= thumbnail=data%3Aimage%2Fsvg%2Bxml%3Bbase64%2CPHN2Zz4%3D",
       false},
      {"a thumbnail that is not base64",
       "href=a.html title=A authors= thumbnail=data%3Aimage%2Fjpeg%3Bbase64%2C%22%3E%3Cscript%3E",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The page is the least that can be read: the start of an index page, the end of its head
    // comment and one record.
    const std::string page =
        std::string(kIndexPageStart) + "0\n-->\n<!--tavrel-book " + c.record + "-->\n";
    EXPECT_EQ(read_index_entries(page).size(), c.kept ? 1u : 0u);
  }
  // With no index page start before it, and no authors or thumbnail field, this record gives
  // nothing.
  EXPECT_TRUE(read_index_entries("<!--tavrel-book href=a.html title=A-->").empty());
}

}  // namespace
}  // namespace tavrel::library
