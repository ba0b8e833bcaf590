/*
 * Parses small package documents held in string literals, then checks what is read from them, the
 * exact text written after a change, and which inputs are refused. The byte comparisons go through
 * changed(), which parses, adds one item, sets the spine and writes the text back, so an expected
 * string shows both the edits and what the writer normalizes. The other tests call the parser
 * directly and look at the result or at its error. Nothing is shared but constants, so the tests
 * can run in any order.
 */
#include "input/package_xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::input {
namespace {

// The start of a package that the repair leaves as it was.
constexpr std::string_view kPackageStart =
    R"(<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:title>  The
  Book </dc:title>
    <dc:creator>Ann</dc:creator>
    <dc:creator> </dc:creator>
    <dc:creator>Bo  Ek</dc:creator>
  </metadata>
  <!-- the files -->
  <manifest>
    <item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>
)";

// The input differs from the expected text in two places that are not edits: the encoding is in
// lower case and p2 has a separate end tag. The writer gives UTF-8 in capitals and a self-closing
// item. The shared start goes into both input and expected text, so an edit to it must stay
// something the writer reproduces exactly.
const std::string kPackage =
    R"(<?xml version="1.0" encoding="utf-8"?>
)" + std::string(kPackageStart) +
    R"(    <item id="p2" href="images/p%202.jpg" media-type="image/jpeg"></item>
  </manifest>
  <spine toc="ncx">
    <itemref idref="c1"/>
    <itemref idref="p2" linear="yes"/>
  </spine>
</package>
)";

// What the repair does to a package: one item added, one itemref pointed at
// it, the other left as it was.
std::string changed(std::string_view text) {
  // The new id and href hold an ampersand, quotes and a space, so the written text has to escape
  // the first two and leave the space: new&1 becomes new&amp;1.
  auto package = PackageXml::parse(text);
  // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
  // function returning a string cannot do. The streamed message is evaluated only on failure, so
  // the error is not asked for when the parse succeeded.
  EXPECT_TRUE(package) << package.error().message();
  // Without this return a failed parse would be dereferenced below; the caller then compares an
  // empty string and reports the case as well.
  if (!package) return {};
  package->add_item({"new&1", "a b/\"c\".xhtml", "application/xhtml+xml"});
  package->set_spine({"new&1", "p2"});
  return package->text();
}

TEST(PackageXml, ReadsManifestSpineTitleAndCreators) {
  auto package = PackageXml::parse(kPackage);
  ASSERT_TRUE(package) << package.error().message();
  const std::vector<ManifestItem> manifest = package->manifest();
  // The size check is fatal because the next lines index the second item.
  ASSERT_EQ(manifest.size(), 2u);
  EXPECT_EQ(manifest[1].id, "p2");
  // The href comes back as written, with its percent escape undecoded.
  EXPECT_EQ(manifest[1].href, "images/p%202.jpg");
  EXPECT_EQ(manifest[1].media_type, "image/jpeg");
  EXPECT_EQ(package->spine(), (std::vector<std::string>{"c1", "p2"}));
  // Runs of white space, line breaks included, become one space and the ends are trimmed. The same
  // happens to creators, where the one holding just a space is dropped: three elements give two
  // names.
  EXPECT_EQ(package->title(), "The Book");
  EXPECT_EQ(package->creators(), (std::vector<std::string>{"Ann", "Bo Ek"}));
}

// The repaired copy holds this text: it is compared byte for byte.
TEST(PackageXml, TextIsTheDocumentWithItsChanges) {
  struct Case {
    std::string_view name;
    std::string text, want;
  };
  // The cases differ in what surrounds the edits. A new item takes the manifest's prefix, as in
  // opf:item, and an empty manifest is opened to hold it. A spine with one itemref takes the first
  // id and gains no second; with neither manifest nor spine nothing is added. In the third case
  // the byte-order mark goes, CRLF becomes LF and the declared encoding becomes UTF-8, while
  // standalone, the entity reference and the CDATA section stay.
  const Case cases[] = {
      {"default namespace", kPackage,
       R"(<?xml version="1.0" encoding="UTF-8"?>
)" + std::string(kPackageStart) +
           R"(    <item id="p2" href="images/p%202.jpg" media-type="image/jpeg"/>
  <item id="new&amp;1" href="a b/&quot;c&quot;.xhtml" media-type="application/xhtml+xml"/></manifest>
  <spine toc="ncx">
    <itemref idref="new&amp;1"/>
    <itemref idref="p2" linear="yes"/>
  </spine>
</package>
)"},
      {"prefixed, single quotes, references",
       "<opf:package xmlns:opf='http://www.idpf.org/2007/opf'><opf:manifest><opf:item "
       "id='a&amp;b' href='caf&#xE9;.xhtml' media-type='application/xhtml+xml'/></opf:manifest>"
       "<opf:spine><opf:itemref idref='a&amp;b'/></opf:spine></opf:package>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\"><opf:manifest><opf:item "
       "id=\"a&amp;b\" href=\"caf\xC3\xA9.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<opf:item id=\"new&amp;1\" href=\"a b/&quot;c&quot;.xhtml\" "
       "media-type=\"application/xhtml+xml\"/></opf:manifest><opf:spine><opf:itemref "
       "idref=\"new&amp;1\"/></opf:spine></opf:package>\n"},
      {"byte-order mark, Latin-1 declared, internal subset, CDATA, CRLF",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\r\n"
       "<!DOCTYPE package [\r\n<!ENTITY t \"Tea &amp; Cake\">\r\n]>\r\n"
       "<package><metadata><title>&t; caf\xC3\xA9</title><x><![CDATA[a<b]]></x><?pi data?>"
       "</metadata><manifest/><spine><itemref idref=\"z\"/></spine></package>\r\n",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<!DOCTYPE package [\n<!ENTITY t \"Tea &amp; Cake\">\n]>\n"
       "<package><metadata><title>&t; caf\xC3\xA9</title><x><![CDATA[a<b]]></x><?pi data?>"
       "</metadata><manifest><item id=\"new&amp;1\" href=\"a b/&quot;c&quot;.xhtml\" "
       "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"new&amp;1\"/>"
       "</spine></package>\n"},
      {"no manifest, an unread external subset",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
       "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"><package><metadata><title>A&nbsp;B"
       "</title></metadata></package>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
       "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
       "<package><metadata><title>A&nbsp;B</title></metadata></package>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(changed(c.text), c.want);
  }
}

TEST(PackageXml, ParseFailsOnlyWhenTheTextIsNotWellFormed) {
  struct Case {
    std::string_view name, text;
    std::optional<std::string_view> error;  // none: it parses
  };
  // The two nbsp cases differ only in the DOCTYPE. With an external subset that was not read, the
  // entity might be declared there, so its use is no well-formedness error; with no subset at all
  // it is. An undeclared prefix breaks namespace rules but not XML's own.
  const Case cases[] = {
      {"cut off", "<package><manifest></package>", "Premature end of data in tag package line 1"},
      {"mismatched end tag", "<package></guide>",
       "Opening and ending tag mismatch: package line 1 and guide"},
      {"text after the root", "<package/>text", "Extra content at the end of the document"},
      {"an entity no subset declares",
       "<package><metadata><title>A&nbsp;B</title></metadata></package>",
       "Entity 'nbsp' not defined"},
      {"undeclared prefix", "<package><opf:manifest/></package>", std::nullopt},
      {"an entity of an unread external subset",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
       "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"><package><title>A&nbsp;B</title></"
       "package>",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto package = PackageXml::parse(c.text);
    if (!c.error) {
      EXPECT_TRUE(package) << package.error().message();
      // A case that parses has no error to compare.
      continue;
    }
    ASSERT_FALSE(package);
    // Comparing the whole chain also checks that it has one message, with no outer context added
    // to the parser's.
    EXPECT_EQ(package.error().chain(), (std::vector<std::string>{std::string(*c.error)}));
  }
}

// The item has no media-type of its own, so the value can come only from the ATTLIST declaration;
// the parser has to apply such defaults for the manifest to show it.
TEST(PackageXml, AnAttributeMissingTakesTheDefaultOfTheInternalSubset) {
  auto package = PackageXml::parse(
      R"(<!DOCTYPE package [<!ATTLIST item media-type CDATA "text/plain">]><package><manifest>)"
      R"(<item id="a" href="x"/></manifest></package>)");
  ASSERT_TRUE(package) << package.error().message();
  const std::vector<ManifestItem> manifest = package->manifest();
  ASSERT_EQ(manifest.size(), 1u);
  EXPECT_EQ(manifest[0].media_type, "text/plain");
}

}  // namespace
}  // namespace tavrel::input
