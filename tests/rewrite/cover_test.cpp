/*
 * Checks how a package document is parsed and its cover found, in stages that build on one
 * another: parse_package_document turns text into a document or an error, find_cover_href searches
 * that document, and load_cover does both and then reads the member from the HTMLZ. Failures are
 * compared as chains, with the outer context first and libxml2's message after it. Documents with
 * external or deeply nested entities check that parsing reads no outside file into the href and
 * does not expand without bound.
 */
#include "rewrite/cover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_archive.h"

namespace tavrel::rewrite {
namespace {

// A package document with `guide` as the content of its guide element.
std::string package_with_guide(std::string_view guide) {
  // The raw string opens right at the XML declaration, which must be the first thing in a
  // document; a line break before it would make the document malformed.
  return R"(<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="uuid_id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">
    <dc:title>A Book</dc:title>
  </metadata>
  <guide>
    )" + std::string(guide) +
         R"(
  </guide>
</package>
)";
}

// A document without a cover and one that does not parse both give nullopt; the EXPECT_TRUE tells
// them apart by failing the test for the second.
std::optional<std::string> cover_href_of(std::string_view xml) {
  auto document = parse_package_document(xml);
  EXPECT_TRUE(document) << document.error().chain().back();
  if (!document) return std::nullopt;
  return find_cover_href(*document);
}

TEST(FindCoverHref, TakesTheFirstReferenceOfTypeCover) {
  struct Case {
    std::string_view name;
    std::string xml;
    std::optional<std::string> want;
  };
  // The first element with the local name reference and a type of exactly "cover" decides, in
  // document order and whatever its namespace; if it has no href, a later one does not step in.
  // The two attributes must be unprefixed. Values count as XML decodes them: character 99 is "c",
  // the entity "cov" plus "er" makes "cover", and a tab or line break becomes a space. Percent
  // escapes are not XML's and stay. An empty href gives "", not nullopt.
  const Case cases[] = {
      {"guide of toc, cover, title page",
       package_with_guide(R"(<reference type="toc" title="Contents" href="toc.html"/>
    <reference type="cover" title="Cover" href="cover.jpg"/>
    <reference type="title-page" title="Title" href="title.html"/>)"),
       "cover.jpg"},
      {"first cover has no href", package_with_guide(R"(<reference type="cover" title="Cover"/>
    <reference type="cover" href="cover.jpg"/>)"),
       std::nullopt},
      {"capital C", package_with_guide(R"(<reference type="Cover" href="cover.jpg"/>)"),
       std::nullopt},
      {"space after cover", package_with_guide(R"(<reference type="cover " href="cover.jpg"/>)"),
       std::nullopt},
      {"later cover when the first type does not match",
       package_with_guide(R"(<reference type="Cover" href="a.jpg"/>
    <reference type="cover" href="b.jpg"/>)"),
       "b.jpg"},
      {"prefixed element in the OPF namespace",
       R"(<opf:package xmlns:opf="http://www.idpf.org/2007/opf"><opf:guide>
<opf:reference type="cover" href="images/c.png"/></opf:guide></opf:package>)",
       "images/c.png"},
      {"element in another namespace",
       R"(<package xmlns:x="urn:x"><x:reference type="cover" href="x.png"/></package>)", "x.png"},
      {"prefixed type attribute",
       R"(<opf:package xmlns:opf="http://www.idpf.org/2007/opf"><opf:guide>
<opf:reference opf:type="cover" href="c.png"/></opf:guide></opf:package>)",
       std::nullopt},
      {"prefixed href attribute",
       R"(<package xmlns:opf="urn:opf"><reference type="cover" opf:href="c.png"/></package>)",
       std::nullopt},
      {"predefined entity in href",
       package_with_guide(R"(<reference type="cover" href="images/cover&amp;back.jpg"/>)"),
       "images/cover&back.jpg"},
      {"character references",
       package_with_guide(R"(<reference type="&#99;over" href="a&#x20;b.jpg"/>)"), "a b.jpg"},
      {"internal entities in attributes",
       R"(<!DOCTYPE package [<!ENTITY c "cov">]>
<package><reference type="&c;er" href="&c;.jpg"/></package>)",
       "cov.jpg"},
      {"percent escape kept",
       package_with_guide(R"(<reference type="cover" href="cover%20image.jpg"/>)"),
       "cover%20image.jpg"},
      {"meta named cover only",
       R"(<package xmlns="http://www.idpf.org/2007/opf"><metadata>
<meta name="cover" content="cover"/></metadata><manifest>
<item id="cover" href="cover.jpg" media-type="image/jpeg"/></manifest></package>)",
       std::nullopt},
      {"reference outside the guide, deep down",
       R"(<a><b><c/><d><reference type="cover" href="deep.gif"/></d></b></a>)", "deep.gif"},
      {"root element itself", R"(<reference type="cover" href="root.gif"/>)", "root.gif"},
      {"parent before its children",
       R"(<reference type="cover" href="outer.gif"><reference type="cover" href="inner.gif"/></reference>)",
       "outer.gif"},
      {"empty href", package_with_guide(R"(<reference type="cover" href=""/>)"), ""},
      {"no guide", R"(<package><metadata/></package>)", std::nullopt},
      {"white space in a value becomes spaces",
       "<package><reference type=\"cover\" href=\"a\tb\nc.jpg\"/></package>", "a b c.jpg"},
      // The text is already UTF-8, whatever its declaration says.
      {"declared Latin-1",
       "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
       "<package><reference type=\"cover\" href=\"caf\xC3\xA9.jpg\"/></package>",
       "caf\xC3\xA9.jpg"},
      {"byte-order mark",
       "\xEF\xBB\xBF<package><reference type=\"cover\" href=\"a.jpg\"/></package>", "a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cover_href_of(c.xml), c.want);
  }
}

TEST(ParsePackageDocument, MalformedXmlFailsWithTheParserMessageBelow) {
  struct Case {
    std::string_view name, xml;
  };
  // An undeclared prefix is a namespace error, after which libxml2 can still return a document, so
  // those two cases need the reported errors to be checked and not just the returned pointer.
  const Case cases[] = {
      {"cut off inside an element", R"(<package><guide><reference type="cov)"},
      {"cut off after a start tag", "<package><guide>"},
      {"empty", ""},
      {"mismatched end tag", "<package></guide>"},
      {"undeclared prefix", R"(<package><opf:guide/></package>)"},
      {"undeclared attribute prefix", R"(<package><reference opf:type="cover"/></package>)"},
      {"text after the root", "<package/>text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = parse_package_document(c.xml);
    ASSERT_FALSE(document);
    const std::vector<std::string> chain = document.error().chain();
    // Guards the two indexed reads below. There, rfind with position 0 can match at the start
    // alone, which makes it a starts-with test.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "failed to parse metadata.opf in HTMLZ as XML");
    EXPECT_EQ(chain[1].rfind("libxml2 could not parse XML: ", 0), 0u) << chain[1];
    // libxml2 ends its messages with a line break, which has to be cut off before the text goes
    // into a chain.
    EXPECT_NE(chain[1].back(), '\n');
  }
}

TEST(ParsePackageDocument, ReportsTheFirstErrorWithItsLine) {
  auto document = parse_package_document("<package>\n<guide>\n</package>");
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().chain(),
            (std::vector<std::string>{
                "failed to parse metadata.opf in HTMLZ as XML",
                "libxml2 could not parse XML: line 3: Opening and ending tag mismatch: guide line "
                "2 and package"}));
}

TEST(ParsePackageDocument, UndeclaredPrefixIsAParseFailure) {
  auto document = parse_package_document("<package><opf:guide/></package>");
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().chain(),
            (std::vector<std::string>{
                "failed to parse metadata.opf in HTMLZ as XML",
                "libxml2 could not parse XML: line 1: Namespace prefix opf on guide is not "
                "defined"}));
}

// An entity that only the external subset would declare: that subset is
// never read, so the entity is not a well-formedness error there (it is left
// out), while without such a subset it is one.
TEST(ParsePackageDocument, AnEntityOfAnUnreadExternalSubsetIsLeftOut) {
  // nbsp is an HTML name, not one of the five entities that XML predefines, so it needs a
  // declaration from somewhere.
  constexpr std::string_view kWithSubset = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE package PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">
<package><metadata><title>A&nbsp;B</title></metadata>
<guide><reference type="cover" href="a&nbsp;cover.jpg"/></guide></package>)";
  auto document = parse_package_document(kWithSubset);
  ASSERT_TRUE(document) << document.error().chain().back();
  // The reference contributes nothing, not even a space: "a", the entity and "cover.jpg" join into
  // "acover.jpg".
  EXPECT_EQ(find_cover_href(*document), "acover.jpg");

  // A standalone document promises that no outside declaration matters, so naming an external
  // subset no longer excuses the unknown entity.
  auto standalone = parse_package_document(
      R"(<?xml version="1.0" standalone="yes"?>
<!DOCTYPE package SYSTEM "package.dtd">
<package><title>A&nbsp;B</title></package>)");
  ASSERT_FALSE(standalone);
  EXPECT_EQ(standalone.error().chain().back(),
            "libxml2 could not parse XML: line 3: Entity 'nbsp' not defined");

  auto without_subset = parse_package_document("<package><title>A&nbsp;B</title></package>");
  ASSERT_FALSE(without_subset);
  EXPECT_EQ(without_subset.error().chain().back(),
            "libxml2 could not parse XML: line 1: Entity 'nbsp' not defined");
}

TEST(ParsePackageDocument, PrintsNothing) {
  ::testing::internal::CaptureStderr();
  // By default libxml2 prints its errors and warnings to stderr, so one document of each kind is
  // parsed under the capture. The relative namespace URI draws a mere warning, which must not fail
  // the parse.
  auto bad = parse_package_document("<package><opf:guide>");
  auto warned = parse_package_document(R"(<package xmlns="relative"/>)");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(bad);
  EXPECT_TRUE(warned);
  EXPECT_EQ(printed, "");
}

TEST(ParsePackageDocument, ExternalEntityIsNeverRead) {
  struct Case {
    std::string_view name, xml;
  };
  const Case cases[] = {
      {"in content", R"(<?xml version="1.0"?>
<!DOCTYPE package [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>
<package><guide><reference type="cover" href="c.jpg">&xxe;</reference></guide></package>)"},
      {"in an attribute", R"(<?xml version="1.0"?>
<!DOCTYPE package [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>
<package><guide><reference type="cover" href="&xxe;"/></guide></package>)"},
      {"through a parameter entity", R"(<?xml version="1.0"?>
<!DOCTYPE package [<!ENTITY % p SYSTEM "file:///etc/passwd"> %p;]>
<package><guide><reference type="cover" href="c.jpg"/></guide></package>)"},
      {"external DTD", R"(<?xml version="1.0"?>
<!DOCTYPE package SYSTEM "file:///etc/passwd">
<package><guide><reference type="cover" href="c.jpg"/></guide></package>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = parse_package_document(c.xml);
    if (!document) continue;  // refusing is fine
    const std::optional<std::string> href = find_cover_href(*document);
    if (href) {
      // The entry for root in /etc/passwd begins with "root:", so finding that in the href would
      // mean the file had been read.
      EXPECT_EQ(href->find("root:"), std::string::npos) << *href;
    }
  }
}

// Ten levels of ten references each: 10^10 copies of "lol" if expanded.
std::string entity_bomb(std::string_view root) {
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE package [\n";
  xml += "  <!ENTITY a0 \"lollollollollollollollollollol\">\n";
  // Each level refers ten times to the one below, so a9 stands for 10^9 copies of a0. At 30 bytes
  // apiece that is 30 GB from a document of less than a kilobyte, so the parser has to give up at
  // a limit well before the end.
  for (int level = 1; level < 10; ++level) {
    xml += "  <!ENTITY a" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) xml += "&a" + std::to_string(level - 1) + ";";
    xml += "\">\n";
  }
  return xml + "]>\n" + std::string(root);
}

TEST(ParsePackageDocument, EntityExpansionBombFails) {
  struct Case {
    std::string_view name, root;
  };
  // a9 is the last entity the loop declares, so it is the largest. It is tried in content and in
  // attribute values, since a limit that held for one of them alone would leave the other open.
  const Case cases[] = {
      {"in content", R"(<package><reference type="cover" href="c.jpg">&a9;</reference></package>)"},
      {"in an attribute", R"(<package><reference type="cover" href="&a9;"/></package>)"},
      {"in both", R"(<package><reference type="cover" href="&a9;">&a9;</reference></package>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = parse_package_document(entity_bomb(c.root));
    ASSERT_FALSE(document);
    const std::vector<std::string> chain = document.error().chain();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "failed to parse metadata.opf in HTMLZ as XML");
    EXPECT_EQ(chain[1].rfind("libxml2 could not parse XML: ", 0), 0u) << chain[1];
  }
}

TEST(ParsePackageDocument, UnusedEntityBombIsHarmless) {
  // An entity grows when it is referred to, and nothing refers to a9 here. Refusing the document
  // for its declarations alone would fail this test.
  auto document = parse_package_document(
      entity_bomb(R"(<package><reference type="cover" href="c.jpg"/></package>)"));
  ASSERT_TRUE(document) << document.error().chain().back();
  EXPECT_EQ(find_cover_href(*document), "c.jpg");
}

TEST(LoadCover, ReadsTheCoverMember) {
  // The member's name holds a bare ampersand, which the XML has to write as an entity, so the
  // lookup succeeds only with the decoded href.
  auto files = testing::memory_htmlz({{"images/cover&back.jpg", "JPEG"}, {"other.png", "x"}});
  auto cover = load_cover(
      package_with_guide(R"(<reference type="cover" href="images/cover&amp;back.jpg"/>)"), files);
  ASSERT_TRUE(cover) << cover.error().message();
  EXPECT_EQ(cover->cover_href, "images/cover&back.jpg");
  EXPECT_EQ(cover->cover_bytes, "JPEG");
  EXPECT_EQ(files.unreferenced(), (std::unordered_set<std::string>{"other.png"}));
}

TEST(LoadCover, NoCoverReadsNothing) {
  auto files = testing::memory_htmlz({{"cover.jpg", "JPEG"}});
  // cover.jpg exists and the meta names it, but a meta is not a reference element. Having no cover
  // is a success with both fields empty, and the member still being unreferenced shows that it was
  // not read.
  auto cover = load_cover(
      R"(<package><metadata><meta name="cover" content="cover.jpg"/></metadata></package>)", files);
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->cover_href, std::nullopt);
  EXPECT_EQ(cover->cover_bytes, std::nullopt);
  EXPECT_EQ(files.unreferenced().size(), 1u);
  EXPECT_TRUE(files.missing().empty());
}

TEST(LoadCover, Failures) {
  struct Case {
    std::string_view name;
    std::string xml;
    std::vector<std::string> want;
  };
  // The HTMLZ holds "cover image.jpg", which the first two spellings would reach if the href were
  // tidied first. Stylesheet URLs lose their ./ and %20 in the lookup; a cover href is used just
  // as XML gives it. Each want is a chain of one, so neither a failed lookup nor a read error gets
  // any context put round it.
  const Case cases[] = {
      {"percent escape is not decoded",
       package_with_guide(R"(<reference type="cover" href="cover%20image.jpg"/>)"),
       {"cover%20image.jpg not found in HTMLZ"}},
      {"dot segment is not resolved",
       package_with_guide(R"(<reference type="cover" href="./cover image.jpg"/>)"),
       {"./cover image.jpg not found in HTMLZ"}},
      {"read error",
       package_with_guide(R"(<reference type="cover" href="broken.jpg"/>)"),
       {"unsupported compression method"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = testing::memory_htmlz(
        {{"cover image.jpg", "JPEG"}, {"broken.jpg", "", "unsupported compression method"}});
    auto cover = load_cover(c.xml, files);
    ASSERT_FALSE(cover);
    EXPECT_EQ(cover.error().chain(), c.want);
  }
}

TEST(LoadCover, ParseErrorIsPassedOn) {
  auto files = testing::memory_htmlz({});
  // The chain has the same two entries as a direct call of parse_package_document gives:
  // load_cover adds none of its own.
  auto cover = load_cover("<package><guide>", files);
  ASSERT_FALSE(cover);
  const std::vector<std::string> chain = cover.error().chain();
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0], "failed to parse metadata.opf in HTMLZ as XML");
  EXPECT_EQ(chain[1].rfind("libxml2 could not parse XML: ", 0), 0u);
}

}  // namespace
}  // namespace tavrel::rewrite
