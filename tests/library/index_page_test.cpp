/*
 * Checks the library index page by writing it from entries with index_page_text and reading the
 * entries back with read_index_entries. A book stands on the page as visible list markup and as a
 * record in a comment, and the reader works from the records. The tests look at the markup for
 * order and escaping, at the round trip for loss, and at hand-written records for the paths and
 * pictures that the reader refuses.
 */
#include "library/index_page.h"

#include <gtest/gtest.h>

#include "base/version.h"

namespace tavrel::library {
namespace {

const std::string kThumb = "data:image/jpeg;base64,/9j/4AAQ+/=";

TEST(IndexPage, ListsEachBookSortedByTitleAndReadsItBack) {
  // Given out of title order, so the order found on the page has to come from sorting. One entry
  // has no thumbnail.
  const std::vector<IndexEntry> entries = {
      {"SF/Dune.mobi.html", {"Dune", "Frank Herbert", kThumb}},
      {"a b/Émile.epub.html", {"émile", "Jean-Jacques Rousseau", ""}},
      {"Asimov.epub.html", {"Foundation", "Isaac Asimov", kThumb}},
  };
  const std::string page = index_page_text("Library", entries);
  EXPECT_TRUE(page.starts_with(std::string(kIndexPageStart) + std::string(kVersion) +
                               "\n\tbooks: 3\n-->\n"));
  EXPECT_NE(page.find("<title>Library</title>"), std::string::npos);
  const std::size_t dune = page.find("<li><a href=\"SF/Dune.mobi.html\">");
  const std::size_t foundation = page.find("<li><a href=\"Asimov.epub.html\">");
  // The link is percent-encoded byte by byte: the space becomes %20 and the two UTF-8 bytes of É
  // become %C3%89, while the slash stays as the separator.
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
  // A book without a thumbnail still gets its cover span, with an empty placeholder inside in
  // place of the image.
  EXPECT_NE(page.find("<span class=\"cover\"><span class=\"none\"></span></span>"),
            std::string::npos);
  std::vector<IndexEntry> back = read_index_entries(page);
  ASSERT_EQ(back.size(), 3u);
  // Entries come back in page order, not in the order given: Dune, Foundation, émile are inputs 0,
  // 2 and 1.
  EXPECT_EQ(back[0], entries[0]);
  EXPECT_EQ(back[1], entries[2]);
  EXPECT_EQ(back[2], entries[1]);
}

TEST(IndexPage, ABooksTextsStayInTheirPlace) {
  // The fields try to leave different places: the path and the title break out of markup, the
  // title also ends and reopens a comment, and the authors hold both kinds of quote, an ampersand
  // and a byte that is not valid UTF-8.
  const IndexEntry hostile{"<i>.html",
                           {"</span><script>alert(1)</script>--> <!--", "\"a' & b\xFF", ""}};
  const std::string page = index_page_text("<b>Mine</b>", {hostile});
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_NE(page.find("<li><a href=\"%3Ci%3E.html\">"), std::string::npos);
  // The visible file name is the output's name without its .html ending, escaped like the other
  // texts.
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
  // The visible text shows U+FFFD for the byte 0xFF, but the record keeps the byte itself, so the
  // entry read back equals the one written.
  EXPECT_EQ(back[0], hostile);
}

TEST(IndexPage, OneEntryPerOutputTheLaterKept) {
  // Two entries share the output a.html. The later one replaces the earlier, and the two that
  // remain are sorted by title, which puts B before New.
  const std::string page = index_page_text(
      "L", {{"a.html", {"Old", "", ""}}, {"b.html", {"B", "", ""}}, {"a.html", {"New", "", ""}}});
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
  // A record is judged after decoding: %2E%2E is the parent folder, %5C a backslash and %3A the
  // colon of a scheme. A thumbnail that is an SVG, or that has characters outside base64, drops
  // the whole entry and not just the picture.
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
    // The smallest page the reader accepts: the start marker, a version, the end of the head
    // comment and one record.
    const std::string page =
        std::string(kIndexPageStart) + "0\n-->\n<!--tavrel-book " + c.record + "-->\n";
    EXPECT_EQ(read_index_entries(page).size(), c.kept ? 1u : 0u);
  }
  // This text has no start marker, and its record leaves out the authors and the thumbnail;
  // nothing is read from it.
  EXPECT_TRUE(read_index_entries("<!--tavrel-book href=a.html title=A-->").empty());
}

}  // namespace
}  // namespace tavrel::library
