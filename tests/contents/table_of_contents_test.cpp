/*
 * Follows a book's contents list from its HTML to the written page. Headings h1 to h3 are gathered
 * with their texts and ids, the book's own navigation may take their place, nav_markup turns
 * whichever was chosen into nested lists, and contents_note states the choice. The NavMarkup tests
 * mostly fill a TableOfContents by hand, to check the markup apart from the gathering. The
 * RewriteWithContents tests go through the index rewrite, where navigation targets are matched to
 * the ids of index.html by position, and the last one compares finished documents.
 */
#include "contents/table_of_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rewrite/index_rewrite.h"
#include "support/memory_archive.h"
#include "support/rewrite_in_memory.h"

namespace tavrel::contents {
namespace {

using testing::headings_of;
using testing::rewrite_index_html;

// A heading as "h{level} {href} {text}", for comparing whole lists.
std::vector<std::string> listed(std::string_view index_html) {
  auto contents = headings_of(index_html);
  // EXPECT does not stop the function, hence the test below, which keeps a failed result from
  // being dereferenced.
  EXPECT_TRUE(contents) << contents.error().chain().back();
  std::vector<std::string> out;
  if (!contents) return out;
  for (const Heading& h : contents->headings) {
    // Headings that were found but are not to be listed are skipped, so a dropped subtitle shows
    // as a missing line. id_href brings its own # and escapes the id for a link.
    if (h.listed) out.push_back("h" + std::to_string(h.level) + " " + id_href(h.id) + " " + h.text);
  }
  return out;
}

using Listed = std::vector<std::string>;

// Each wanted line holds level, link and text, so the numbering is checked too: a heading with an
// id of its own uses up no number, and C after #two is tavrel-toc-2, not 3.
TEST(CollectHeadings, FindsTheHeadingsTheirTextAndTheirIds) {
  struct Case {
    std::string_view name;
    std::string_view html;
    Listed want;
  };
  // In the case of taken names, the numeric reference stands for the digit 2 and ID is id in
  // capitals, so 1 and 2 are both in use and A starts at 3; an empty id counts as none. Where a
  // start tag ends a heading, C follows the closing h2 tag but still joins B, giving BC, and an h4
  // ends D though it is not listed itself.
  const Case cases[] = {
      {"no headings", "<body><p>text</p><h4>four</h4></body>", {}},
      {"ids from 1 in document order, kept where given",
       "<h1>A</h1><h2 id=two>B</h2><h3>C</h3><h1>D</h1>",
       {"h1 #tavrel-toc-1 A", "h2 #two B", "h3 #tavrel-toc-2 C", "h1 #tavrel-toc-3 D"}},
      {"a name already taken is skipped, however it is written",
       "<p id=tavrel-toc-1></p><svg><g ID='tavrel-toc-&#50;'/></svg><h1>A</h1><h2>B</h2>"
       "<h2 id=\"\">C</h2>",
       {"h1 #tavrel-toc-3 A", "h2 #tavrel-toc-4 B", "h2 #tavrel-toc-5 C"}},
      {"a heading's own id counts as taken",
       "<h1>A</h1><h1 id=tavrel-toc-2>B</h1><h1>C</h1>",
       {"h1 #tavrel-toc-1 A", "h1 #tavrel-toc-2 B", "h1 #tavrel-toc-3 C"}},
      {"tags left out, references kept, white space collapsed, br and img alt",
       "<h1>\n  One &amp; <i>only</i>\t<span>&lt;b&gt;</span></h1>"
       "<h2><span>Chapter 1</span><br/><span>The&nbsp;Start</span></h2>"
       "<h3><img src=a.png alt=\"Part <Two>\"></h3>",
       {"h1 #tavrel-toc-1 One &amp; only &lt;b&gt;", "h2 #tavrel-toc-2 Chapter 1 The&nbsp;Start",
        "h3 #tavrel-toc-3 Part &lt;Two>"}},
      {"text that would make a tag once its parts meet stays text",
       "<h1>a <<b>b</b> &<i>lt;</i></h1>",
       {"h1 #tavrel-toc-1 a &lt;b &lt;"}},
      {"empty heading and script text",
       "<h1> <script>var x = '<b>';</script> </h1>",
       {"h1 #tavrel-toc-1 "}},
      {"headings in svg and math, and in removed elements, are not headings",
       "<svg><foreignObject><h1>no</h1></foreignObject></svg><math><mi><h2>no</h2></mi></math>"
       "<svg><link href=\"style.css\" rel=\"stylesheet\" type=\"text/css\"><desc><h3>no</h3>"
       "</desc></link></svg><h2>yes</h2>",
       {"h2 #tavrel-toc-1 yes"}},
      {"a heading start tag ends the heading before it",
       "<h1>A<h2>B</h2>C</h1><h1>D<h4>E</h4></h1>",
       {"h1 #tavrel-toc-1 A", "h2 #tavrel-toc-2 BC", "h1 #tavrel-toc-3 D"}},
      {"ids written for the link", "<h1 id='a\"b c%d'>A</h1>", {"h1 #a&quot;b%20c%25d A"}},
      {"headings inside a template are not part of the page",
       "<template><h1>no</h1><template><h2>no</h2></template><h3>no</h3></template><h1>yes</h1>",
       {"h1 #tavrel-toc-1 yes"}},
      {"a template inside a heading adds nothing to its text",
       "<h1>A<template>hidden</template>B</h1>",
       {"h1 #tavrel-toc-1 AB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.html), c.want);
  }
}

TEST(CollectHeadings, AHeadingNeverClosedGivesAShortLink) {
  std::string html = "<h1>";
  // Two thousand words of five bytes make 10000 bytes in one heading. The link text has to stop by
  // 210, after a whole word and with no blank before the ellipsis, which takes three bytes itself.
  for (int i = 0; i < 2000; ++i) html += "word ";
  auto contents = headings_of(html);
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->headings.size(), 1u);
  const std::string& text = contents->headings[0].text;
  EXPECT_LE(text.size(), 210u);
  EXPECT_TRUE(text.ends_with("word\u2026")) << text;
}

TEST(CollectHeadings, HeadingsInsideEachOtherCostNoMoreThanOne) {
  // Each would follow the rest of the document if every one followed its own
  // text; this would take hours then.
  std::string html;
  for (int i = 0; i < 200000; ++i) html += "<h2>x";
  auto contents = headings_of(html);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->headings.size(), kMaxContentsEntries);
  // The bound cuts only the list; the count goes on past it, so that the note can tell how many
  // headings there were. The last listed text is x alone because the next h2 ends its heading.
  EXPECT_EQ(contents->headings_found, 200000u);
  EXPECT_EQ(contents->headings.back().text, "x");
}

TEST(CollectHeadings, TheListStopsAtItsBoundAndOnlyTheListedGetIds) {
  std::string html = "<html><head></head><body>";
  for (std::size_t i = 0; i < kMaxContentsEntries + 5; ++i) html += "<h1>t</h1><p>words</p>";
  html += "</body></html>";
  auto contents = headings_of(html);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->headings.size(), kMaxContentsEntries);
  EXPECT_EQ(contents->headings_found, kMaxContentsEntries + 5);
  EXPECT_EQ(contents_note(*contents),
            "10000 entries from the book's h1, h2 and h3 headings (the list stops at the first "
            "10000 of its 10005 headings)");
  auto files = testing::memory_htmlz({});
  auto out = rewrite_index_html(html, files, std::nullopt, std::nullopt, true);
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("<h1 id=\"tavrel-toc-10000\">"), std::string::npos);
  EXPECT_EQ(out->find("tavrel-toc-10001"), std::string::npos);
  EXPECT_TRUE(out->ends_with("<h1>t</h1><p>words</p></body></html>"));
}

TEST(CollectHeadings, ATitlePagesSubtitleAndBylineAreNoChapters) {
  const std::string text(60, 'w');  // with spaces, over the title page's bound of text
  const std::string page = text + " " + text + " " + text + " " + text;
  struct Case {
    std::string_view name;
    std::string html;
    Listed want;
  };
  // Lower headings between the book's first heading and the next of its rank are dropped when
  // little text stands among them. They take no number: Introduction is tavrel-toc-2 though it is
  // the fourth heading. Each other case lacks one condition and keeps all its headings: long text
  // under the chapter, headings of equal rank, no later h1, or long text straight after the title.
  const Case cases[] = {
      {"title, subtitle and byline before the first chapter",
       "<body><h1>Quick Start</h1><h2>Fourth Edition</h2><p><br></p><h3>By: A. Writer</h3>"
       "<p>Copyright 2010</p><h1>Introduction</h1><p>" +
           page + "</p><h2>Part</h2><p>x</p></body>",
       {"h1 #tavrel-toc-1 Quick Start", "h1 #tavrel-toc-2 Introduction", "h2 #tavrel-toc-3 Part"}},
      {"a part's first chapter with its text is one",
       "<body><h1>Part One</h1><h2>Chapter 1</h2><p>" + page + "</p><h1>Part Two</h1></body>",
       {"h1 #tavrel-toc-1 Part One", "h2 #tavrel-toc-2 Chapter 1", "h1 #tavrel-toc-3 Part Two"}},
      {"headings of one rank",
       "<body><h2>A</h2><h2>B</h2><h2>C</h2></body>",
       {"h2 #tavrel-toc-1 A", "h2 #tavrel-toc-2 B", "h2 #tavrel-toc-3 C"}},
      {"no heading of the title's rank after them",
       "<body><h1>T</h1><h2>S</h2><h3>B</h3><p>" + page + "</p></body>",
       {"h1 #tavrel-toc-1 T", "h2 #tavrel-toc-2 S", "h3 #tavrel-toc-3 B"}},
      {"a long text after the title",
       "<body><h1>T</h1><p>" + page + "</p><h2>S</h2><h1>U</h1></body>",
       {"h1 #tavrel-toc-1 T", "h2 #tavrel-toc-2 S", "h1 #tavrel-toc-3 U"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.html), c.want);
  }
}

// The nth level becomes a heading with the id hn and the text Tn, counted from 1. The id h2 thus
// means the second entry and says nothing of its level.
TableOfContents contents_of(std::vector<int> levels) {
  TableOfContents contents;
  for (int level : levels) {
    const std::string n = std::to_string(contents.headings.size() + 1);
    contents.headings.push_back({level, "h" + n, false, "T" + n, true});
  }
  return contents;
}

// Leaves the list item open, since a nested list belongs inside it; the caller adds the closing
// tag, at once or after the inner list.
std::string item(int n) {
  return "<li><a href=\"#h" + std::to_string(n) + "\">T" + std::to_string(n) + "</a>";
}

// Of a book whose language is not known.
constexpr std::string_view kNavOpen =
    "<nav class=\"tavrel-toc\" aria-labelledby=\"tavrel-toc-label\">\n<details open>\n"
    "<summary id=\"tavrel-toc-label\" lang=\"en\">Contents</summary>\n<ol>\n";
constexpr std::string_view kNavClose = "</ol>\n</details>\n</nav>\n";

TEST(NavMarkup, NestsTheListsByLevel) {
  const std::string open(kNavOpen);
  const std::string close(kNavClose);
  struct Case {
    std::string_view name;
    std::vector<int> levels;
    std::string want;
  };
  // What counts is which lists are still open, not the size of a jump. In 1, 3, 2 the list opened
  // for 3 lies right under level 1, and 2 is still deeper than 1, so it joins that list. In 2, 1
  // no list lies above the outer one, so the 1 stays in it. In 1, 2, 3, 1 two lists are closed
  // before the last entry is written.
  const Case cases[] = {
      {"no headings, no nav", {}, ""},
      {"h1 h2 h2 h1",
       {1, 2, 2, 1},
       open + item(1) + "\n<ol>\n" + item(2) + "</li>\n" + item(3) + "</li>\n</ol>\n</li>\n" +
           item(4) + "</li>\n" + close},
      {"h1 h3: one list for the jump",
       {1, 3},
       open + item(1) + "\n<ol>\n" + item(2) + "</li>\n</ol>\n</li>\n" + close},
      {"h1 h3 h2: the deeper ones share a list",
       {1, 3, 2},
       open + item(1) + "\n<ol>\n" + item(2) + "</li>\n" + item(3) + "</li>\n</ol>\n</li>\n" +
           close},
      {"h2 h1: a shallower heading after the first stays in the outer list",
       {2, 1},
       open + item(1) + "</li>\n" + item(2) + "</li>\n" + close},
      {"h1 h2 h3 h1: several lists closed at once",
       {1, 2, 3, 1},
       open + item(1) + "\n<ol>\n" + item(2) + "\n<ol>\n" + item(3) + "</li>\n</ol>\n</li>\n" +
           "</ol>\n</li>\n" + item(4) + "</li>\n" + close},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nav_markup(contents_of(c.levels)), c.want);
  }
}

TEST(NavMarkup, WithTheReaderAListWhoseEntriesCarryNumbersIsMarked) {
  TableOfContents contents;
  contents.headings = {{1, "a", false, "Chapter 1. Loomings.", true},
                       {2, "b", false, "The Carpet-Bag", true},
                       {2, "c", false, "Ishmael", true},
                       {1, "d", false, "Chapter 2", true},
                       {1, "e", false, "Epilogue", true}};
  const std::string plain = nav_markup(contents);
  EXPECT_EQ(plain.find("class=\"tavrel-toc-numbered\""), std::string::npos);
  // The wanted text below is kNavOpen less its last five characters, the plain ol tag and its
  // newline, with the marked tag in their stead.
  contents.own_numbers_alone = true;
  // Two of three entries of the outer list carry numbers, none of the inner.
  EXPECT_EQ(
      nav_markup(contents),
      std::string(kNavOpen.substr(0, kNavOpen.size() - 5)) +
          "<ol class=\"tavrel-toc-numbered\">\n"
          "<li><a href=\"#a\">Chapter 1. Loomings.</a>\n<ol>\n<li><a href=\"#b\">The Carpet-Bag</a>"
          "</li>\n<li><a href=\"#c\">Ishmael</a></li>\n</ol>\n</li>\n<li><a href=\"#d\">Chapter "
          "2</a>"
          "</li>\n<li><a href=\"#e\">Epilogue</a></li>\n" +
          std::string(kNavClose));
  // An inner list of numbered sections is marked where it opens.
  contents.headings = {{1, "a", false, "Preface", true},
                       {1, "b", false, "Appendix", true},
                       {2, "c", false, "4. Package Metadata", true},
                       {1, "d", false, "Index", true}};
  // Preface, Appendix and Index carry no number, so the outer list stays plain, while the sole
  // entry of the inner one does. Each list is judged by its own entries.
  const std::string nav = nav_markup(contents);
  EXPECT_EQ(nav.find("<ol class=\"tavrel-toc-numbered\">\n<li><a href=\"#c\">"),
            nav.find("<ol class"))
      << nav;
  EXPECT_EQ(nav.find("<ol class", nav.find("<ol class") + 1), std::string::npos) << nav;
}

TEST(NavMarkup, AnEmptyHeadingGetsAFallbackText) {
  TableOfContents contents;
  // The text is empty, as for a heading that holds only a script; without some words the link
  // would have nothing to click.
  contents.headings = {{2, "tavrel-toc-1", true, "", true}};
  EXPECT_NE(nav_markup(contents).find("<li><a href=\"#tavrel-toc-1\">(untitled)</a></li>"),
            std::string::npos);
}

TEST(NavMarkup, TheBooksOwnNavigationInPlaceOfTheHeadings) {
  TableOfContents contents = contents_of({1, 1});
  contents.headings[1].listed = false;
  EXPECT_EQ(nav_markup(contents),
            std::string(kNavOpen) + item(1) + "</li>\n" + std::string(kNavClose));
  // Once navigation holds entries the headings are passed over, and the note counts the
  // navigation's. The text is markup already, so the reference in it comes out as it is and is not
  // escaped again.
  contents.navigation = {{1, "calibre_link-3", false, "Ch &amp; 1", true},
                         {2, "calibre_link-7", false, "Sec", true}};
  EXPECT_EQ(nav_markup(contents),
            std::string(kNavOpen) +
                "<li><a href=\"#calibre_link-3\">Ch &amp; 1</a>\n<ol>\n<li><a "
                "href=\"#calibre_link-7\">Sec</a></li>\n</ol>\n</li>\n" +
                std::string(kNavClose));
  EXPECT_EQ(contents_note(contents), "2 entries from the book's own navigation");
}

// The label names the list in the book's language, or in English marked so;
// it is no heading, so the book's headings keep their order.
TEST(NavMarkup, TheLabelIsInTheBooksLanguage) {
  struct Case {
    std::optional<std::string> language;
    std::string_view want;
  };
  // The first part of the tag picks the words in either letter case, so de-CH and FR find theirs.
  // Chinese needs more: zh-TW and zh-Hant give the traditional script, plain zh and zh-Hans-HK the
  // simplified one. A language without a label gets the English word with lang set, since the page
  // around it may be in another language; for en-GB the attribute is left out.
  const Case cases[] = {
      {std::nullopt, "<summary id=\"tavrel-toc-label\" lang=\"en\">Contents</summary>"},
      {"en-GB", "<summary id=\"tavrel-toc-label\">Contents</summary>"},
      {"de-CH", "<summary id=\"tavrel-toc-label\">Inhalt</summary>"},
      {"FR", "<summary id=\"tavrel-toc-label\">Table des matières</summary>"},
      {"ja", "<summary id=\"tavrel-toc-label\">目次</summary>"},
      {"zh", "<summary id=\"tavrel-toc-label\">目录</summary>"},
      {"zh-Hans-HK", "<summary id=\"tavrel-toc-label\">目录</summary>"},
      {"zh-Hant", "<summary id=\"tavrel-toc-label\">目錄</summary>"},
      {"zh-TW", "<summary id=\"tavrel-toc-label\">目錄</summary>"},
      {"ru", "<summary id=\"tavrel-toc-label\">Содержание</summary>"},
      {"pt-BR", "<summary id=\"tavrel-toc-label\">Índice</summary>"},
      {"es-419", "<summary id=\"tavrel-toc-label\">Índice</summary>"},
      {"ar", "<summary id=\"tavrel-toc-label\">المحتويات</summary>"},
      {"ko", "<summary id=\"tavrel-toc-label\">목차</summary>"},
      {"it", "<summary id=\"tavrel-toc-label\">Indice</summary>"},
      {"pl", "<summary id=\"tavrel-toc-label\">Spis treści</summary>"},
      {"nl", "<summary id=\"tavrel-toc-label\">Inhoud</summary>"},
      {"tlh", "<summary id=\"tavrel-toc-label\" lang=\"en\">Contents</summary>"},
      {"x-klingon", "<summary id=\"tavrel-toc-label\" lang=\"en\">Contents</summary>"},
  };
  const TableOfContents contents = contents_of({1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language.value_or("unknown"));
    const std::string nav = nav_markup(contents, c.language);
    EXPECT_TRUE(
        nav.starts_with("<nav class=\"tavrel-toc\" aria-labelledby=\"tavrel-toc-label\">\n"
                        "<details open>\n" +
                        std::string(c.want) + "\n<ol>\n"))
        << nav;
    EXPECT_EQ(nav.find("<h"), std::string::npos);
  }
}

TEST(NavMarkup, TheLabelTakesAnIdTheBookDoesNotUse) {
  auto contents = testing::headings_of(
      "<body><p id=tavrel-toc-label></p><p id=tavrel-toc-label-2></p>"
      "<h1>A</h1></body>");
  ASSERT_TRUE(contents);
  // The plain name and the one ending in 2 are both taken, so the count goes on to 3. The nav and
  // its summary must share this id, or the nav loses its name.
  EXPECT_EQ(contents->label_id, "tavrel-toc-label-3");
  EXPECT_NE(nav_markup(*contents).find("aria-labelledby=\"tavrel-toc-label-3\">\n<details open>"
                                       "\n<summary id=\"tavrel-toc-label-3\" lang=\"en\">"),
            std::string::npos);
}

// A navigation most of whose entries point at nothing in index.html (a page
// that is not there, an id that its page does not have) is the book's no
// more: the headings are listed, and the note says why.
TEST(RewriteWithContents, ABrokenNavigationGivesWayToTheHeadings) {
  // The four ids stand in document order at places 0 to 3, so positions 1, 2 and 3 are the second
  // div, the h1 One and the paragraph. The two headings, Title and One, are the 2 entries that the
  // notes name when the navigation is left out.
  const std::string index =
      "<html><head></head><body><div id=\"calibre_link-0\"><h1>Title</h1></div>"
      "<div id=\"calibre_link-1\"><h1 id=\"calibre_link-2\">One</h1><p id=\"calibre_link-3\">x</p>"
      "</div></body></html>";
  struct Case {
    std::string_view name;
    std::vector<std::optional<std::size_t>> positions;
    std::vector<bool> aimed;
    std::string_view want_note;
  };
  // One miss in three keeps the navigation, without that entry; two in three discard it. An entry
  // misses when it has no position or when aimed is false, as in the last case, where each
  // position exists. An entry with both counts once.
  const Case cases[] = {
      {"every entry found",
       {1, 2, 3},
       {true, true, true},
       "3 entries from the book's own navigation"},
      {"one of three nowhere",
       {1, std::nullopt, 3},
       {true, false, true},
       "2 entries from the book's own navigation"},
      {"two of three in no page",
       {1, std::nullopt, std::nullopt},
       {true, false, false},
       "2 entries from the book's h1, h2 and h3 headings; the book's own navigation is left out: "
       "2 of its 3 entries point at nothing in index.html"},
      {"two of three at ids their pages do not have",
       {1, 1, 1},
       {true, false, false},
       "2 entries from the book's h1, h2 and h3 headings; the book's own navigation is left out: "
       "2 of its 3 entries point at nothing in index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationPlan navigation;
    navigation.entries = {{1, "", false, "Chapter One", true},
                          {2, "", false, "Gone", true},
                          {2, "", false, "A paragraph", true}};
    navigation.aimed = c.aimed;
    NavigationPlan::Layout layout;
    layout.positions = c.positions;
    for (const auto& position : c.positions) {
      // An entry without a position falls to 0 and gets the tag p, which fills its slot so that
      // tags stays as long as positions. The other tags are the names found at those places in
      // index, so no miss comes from a wrong name.
      const std::size_t p = position.value_or(0);
      layout.tags.push_back(p == 1 ? "div" : p == 2 ? "h1" : "p");
    }
    layout.expected_ids = 4;
    navigation.layouts = {layout};
    auto files = testing::memory_htmlz({});
    auto plan = rewrite::plan_index_rewrite(index, files, {}, true, &navigation);
    ASSERT_TRUE(plan && plan->contents);
    EXPECT_EQ(contents_note(*plan->contents), c.want_note);
  }
}

TEST(ContentsNote, SaysWhenTheBooksNavigationCouldNotBePlaced) {
  TableOfContents contents = contents_of({1, 2});
  // For Unplaced the counts are not shown: the 5 appears nowhere in the note, which gives a reason
  // in place of numbers.
  contents.navigation_left_out = {TableOfContents::LeftOut::Unplaced, 5, 0};
  EXPECT_EQ(contents_note(contents),
            "2 entries from the book's h1, h2 and h3 headings; the book's own navigation is left "
            "out: its targets could not be placed in index.html");
}

TEST(RewriteWithContents, AnElementOfAnotherNameWhereATargetShouldBeIsNoTarget) {
  const std::string index =
      "<html><head></head><body><div id=\"calibre_link-0\"><h1 id=\"calibre_link-1\">One</h1>"
      "</div></body></html>";
  NavigationPlan navigation;
  navigation.entries = {{1, "", false, "One", true}};
  NavigationPlan::Layout layout;
  // Both ids are there, as expected_ids says, and place 1 exists; only the name differs, h2
  // against the h1 in index. That alone makes the navigation give way.
  layout.positions = {1};
  layout.tags = {"h2"};  // the book's page had an h2 there
  layout.expected_ids = 2;
  navigation.layouts = {layout};
  auto files = testing::memory_htmlz({});
  auto plan = rewrite::plan_index_rewrite(index, files, {}, true, &navigation);
  ASSERT_TRUE(plan && plan->contents);
  EXPECT_TRUE(plan->contents->navigation.empty());
  layout.tags = {"h1"};
  // The layout in navigation is a copy, so the changed tag has to be put in again.
  navigation.layouts = {layout};
  auto again = rewrite::plan_index_rewrite(index, files, {}, true, &navigation);
  ASSERT_TRUE(again && again->contents);
  ASSERT_EQ(again->contents->navigation.size(), 1u);
  EXPECT_EQ(again->contents->navigation[0].id, "calibre_link-1");
}

TEST(LinkTextOfPlain, EscapesCollapsesAndCuts) {
  EXPECT_EQ(link_text_of_plain("  A &\n <B> \t"), "A &amp; &lt;B&gt;");
  const std::string long_text(300, 'a');
  // The limit is 200 bytes of text, with the ellipsis added on top.
  EXPECT_EQ(link_text_of_plain(long_text), std::string(200, 'a') + "\u2026");
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";  // two bytes each
  // The 150 letters take 300 bytes; the cut at 200 leaves 100 whole letters.
  const std::string cut = link_text_of_plain(accents);
  EXPECT_EQ(cut, accents.substr(0, 200) + "\u2026");
}

TEST(RewriteWithContents,
     TheBooksNavigationIsUsedWhenItsTargetsAreFoundAndTheHeadingsKeepTheirIds) {
  // Calibre's merged documents: each body an element with an id, then the ids inside it.
  const std::string index =
      "<html><head></head><body><div id=\"calibre_link-0\"><h1>Title</h1></div>"
      "<div id=\"calibre_link-1\"><h1 id=\"calibre_link-2\">One</h1><p id=\"calibre_link-3\">x</p>"
      "</div></body></html>";
  NavigationPlan navigation;
  navigation.entries = {{1, "", false, "Chapter One", true}, {2, "", false, "A paragraph", true}};
  NavigationPlan::Layout layout;
  // Places among the ids of index, counted from 0: 1 is the second div and 3 the paragraph.
  layout.positions = {1, 3};
  layout.tags = {"div", "p"};
  struct Case {
    std::string_view name;
    std::size_t expected_ids;
    bool from_navigation;
  };
  // index has four ids. If the plan expects five, one is missing somewhere and the places after it
  // would be off by one, so the whole navigation gives way and not just one entry.
  for (const Case& c : {Case{"every id where the spine put it", 4, true},
                        Case{"an id missing: the headings", 5, false}}) {
    SCOPED_TRACE(c.name);
    layout.expected_ids = c.expected_ids;
    navigation.layouts = {layout};
    auto files = testing::memory_htmlz({});
    auto plan = rewrite::plan_index_rewrite(index, files, {}, true, &navigation);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(plan->contents);
    const std::string nav = nav_markup(*plan->contents);
    if (c.from_navigation) {
      EXPECT_NE(nav.find("<a href=\"#calibre_link-1\">Chapter One</a>"), std::string::npos) << nav;
      EXPECT_NE(nav.find("<a href=\"#calibre_link-3\">A paragraph</a>"), std::string::npos) << nav;
      // Title is a heading that the navigation does not name, so its absence shows that the two
      // sources are not mixed.
      EXPECT_EQ(nav.find("Title"), std::string::npos);
    } else {
      EXPECT_NE(nav.find("<a href=\"#tavrel-toc-1\">Title</a>"), std::string::npos) << nav;
    }
    std::string out;
    StringSink sink(out);
    ASSERT_TRUE(testing::write_planned(index, files, {}, *plan, "", {}, sink));
    // Only a list of headings gives them ids.
    EXPECT_EQ(out.find("<h1 id=\"tavrel-toc-1\">Title</h1>") != std::string::npos,
              !c.from_navigation);
  }
}

TEST(RewriteWithContents, TheNavFollowsTheSkipAnchorAndTheHeadingsGetTheirIds) {
  const std::string index =
      "<html><head></head><body>\n<h1 class=c>One</h1><svg><foreignObject><h2>no</h2>"
      "</foreignObject></svg><h2 id=b>Two</h2></body></html>";
  const std::string nav =
      std::string(kNavOpen) +
      "<li><a href=\"#tavrel-toc-1\">One</a>\n<ol>\n<li><a href=\"#b\">Two</a></li>\n</ol>\n"
      "</li>\n" +
      std::string(kNavClose);
  // Only the h1 start tag changes in the body: its new id goes after the class, while Two has an
  // id already and stays as written, without quotes. The h2 inside the svg gets neither an id nor
  // an entry.
  const std::string body =
      "\n<h1 class=c id=\"tavrel-toc-1\">One</h1><svg><foreignObject><h2>no</h2>"
      "</foreignObject></svg><h2 id=b>Two</h2></body></html>";
  {
    auto files = testing::memory_htmlz({});
    auto out = rewrite_index_html(index, files, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "<html><head></head><body><a id=\"tavrel-skip-cover\"></a>\n" + nav + body);
  }
  {
    auto files = testing::memory_htmlz({{"c.png", "x"}});
    (void)files.read_file("c.png");
    auto out = rewrite_index_html(index, files, std::string("c.png"), std::string("x"), true);
    ASSERT_TRUE(out);
    // The cover comes first, then the anchor, then the nav, so a jump to the anchor passes the
    // picture but not the contents. The image data is the single byte x, which is eA== in base64.
    EXPECT_EQ(*out,
              "<html><head></head><body>\n<img class=\"tavrel-cover\" alt=\"Book cover\" "
              "src=\"data:image/png;base64,eA==\" />\n<a id=\"tavrel-skip-cover\"></a>\n" +
                  nav + body);
  }
  {
    // No headings: the document is as without contents.
    const std::string plain = "<html><head></head><body><p>x</p></body></html>";
    auto files = testing::memory_htmlz({});
    // The two calls differ only in the last argument, which asks for the contents; with nothing to
    // list, the bytes must be equal and no empty nav may appear.
    auto with = rewrite_index_html(plain, files, std::nullopt, std::nullopt, true);
    auto without = rewrite_index_html(plain, files, std::nullopt, std::nullopt);
    ASSERT_TRUE(with && without);
    EXPECT_EQ(*with, *without);
  }
}

}  // namespace
}  // namespace tavrel::contents
