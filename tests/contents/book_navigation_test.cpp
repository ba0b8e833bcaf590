/*
 * Packs small EPUBs in memory and checks the navigation plan made from them: the entries of the
 * table of contents, whether each aims at something its page has, and where its target falls among
 * the ids of the merged text. The helpers build on each other: page wraps a body, nav puts list
 * items in a page, and plan_of adds both to a book. Places are expected once for the whole spine
 * and once without the cover.
 */
#include "contents/book_navigation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/container_xml.h"
#include "support/memory_archive.h"

namespace tavrel::contents {
namespace {

using testing::MemoryArchive;
using testing::MemoryMember;

// Hrefs are relative to the package's folder, so nav.xhtml is the member OPS/nav.xhtml. The
// spine's order, cover before one, decides how the ids are counted.
constexpr std::string_view kOpf =
    "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
    "<metadata/><manifest>"
    "<item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"one\" href=\"text/one.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "</manifest><spine><itemref idref=\"cover\"/><itemref idref=\"one\"/></spine></package>";

std::string page(std::string_view body) {
  return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title "
         "id=\"not-in-body\">x</title></head><body>" +
         std::string(body) + "</body></html>";
}

// The landmarks list stands before the toc one, so taking the first nav element would yield the
// wrong entry.
std::string nav(std::string_view items) {
  return page(
      "<nav xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"landmarks\"><ol>"
      "<li><a href=\"cover.xhtml\">Not the contents</a></li></ol></nav>"
      "<nav xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"toc\"><ol>" +
      std::string(items) + "</ol></nav>");
}

std::optional<NavigationPlan> plan_of(std::string navigation_document) {
  input::InputBook book(std::make_unique<MemoryArchive>(std::vector<MemoryMember>{
      {"META-INF/container.xml", testing::container_xml("OPS/book.opf")},
      {"OPS/book.opf", std::string(kOpf)},
      {"OPS/nav.xhtml", std::move(navigation_document)},
      {"OPS/cover.xhtml", page("<div><img src=\"c.png\" alt=\"\"/></div>")},
      {"OPS/text/one.xhtml",
       page("<h1 id=\"c1\">One</h1><p id=\"p\">x</p><![CDATA[<p id=\"cdata\">]]>"
            "<section id=\"s%20b\"><h2 id=\"s2\">Two</h2></section>")},
  }));
  // The result has two layers: the first test catches a failed read, the second an empty value.
  // Both come back as nullopt.
  const auto package = input::read_epub_package(book);
  if (!package || !*package) return std::nullopt;
  return plan_book_navigation(**package, book);
}

TEST(PlanBookNavigation, EachEntrysTargetByItsPlaceAmongTheIdsOfEveryLayout) {
  // The fragment s%2520b decodes once to s%20b, the id as the page spells it. The outside link
  // yields no entry, so six links give five.
  const auto plan =
      plan_of(nav("<li><a href=\"cover.xhtml\">Cover</a></li>"
                  "<li><a href=\"text/one.xhtml#c1\"><span>One</span> &amp; all</a><ol>"
                  "<li><a href=\"text/one.xhtml#s2\">Two</a></li>"
                  "<li><a href=\"text/one.xhtml#s%2520b\">The section</a></li>"
                  "<li><a href=\"text/one.xhtml#nowhere\">Start</a></li></ol></li>"
                  "<li><a href=\"https://example.org/\">Away</a></li>"));
  ASSERT_TRUE(plan);
  std::vector<std::string> texts;
  std::vector<int> levels;
  for (const Heading& e : plan->entries) {
    texts.push_back(e.text);
    levels.push_back(e.level);
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Cover", "One &amp; all", "Two", "The section", "Start"}));
  EXPECT_EQ(levels, (std::vector<int>{1, 1, 2, 2, 2}));
  // The last names an id that its page does not have.
  EXPECT_EQ(plan->aimed, (std::vector<bool>{true, true, true, true, false}));
  ASSERT_EQ(plan->layouts.size(), 2u);
  // All of the spine: the cover's body (0), the page's body (1), then c1, p, s b, s2.
  const NavigationPlan::Layout& all = plan->layouts[0];
  // Two bodies and four ids make 6; the id in the CDATA section is mere text, and those in the
  // heads lie outside a body.
  EXPECT_EQ(all.expected_ids, 6u);
  EXPECT_EQ(all.positions, (std::vector<std::optional<std::size_t>>{0, 2, 5, 4, 1}));
  EXPECT_EQ(all.tags, (std::vector<std::string>{"div", "h1", "h2", "section", "div"}));
  // Without the cover page, whose entry then has no target.
  const NavigationPlan::Layout& without = plan->layouts[1];
  EXPECT_EQ(without.expected_ids, 5u);
  // With the cover's body gone each place drops by one: 2, 5, 4, 1 become 1, 4, 3, 0.
  EXPECT_EQ(without.positions, (std::vector<std::optional<std::size_t>>{std::nullopt, 1, 4, 3, 0}));
}

TEST(PlanBookNavigation, NothingWithoutANavigationThatPointsAnywhere) {
  EXPECT_FALSE(plan_of(nav("")));
  EXPECT_FALSE(plan_of(nav("<li><a href=\"https://example.org/\">Away</a></li>")));
  EXPECT_FALSE(plan_of("<nav"));  // no XML, and the package names no NCX
}

}  // namespace
}  // namespace tavrel::contents
