#include "input/epub_package.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/container_xml.h"
#include "support/memory_archive.h"

namespace tavrel::input {
namespace {

using testing::MemoryArchive;
using testing::MemoryMember;

const std::string kBookContainer = testing::container_xml("OEBPS/content.opf");

// A package whose metadata, manifest and spine hold what is given.
std::string opf(std::string_view package_attributes, std::string_view metadata,
                std::string_view spine_attributes = "",
                std::string_view itemrefs = "<itemref idref=\"c1\"/><itemref idref=\"c2\"/>") {
  return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" " +
         std::string(package_attributes) +
         "><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + std::string(metadata) +
         "</metadata><manifest>"
         "<item id=\"nav\" href=\"nav.xhtml\" properties=\"scripted nav\" "
         "media-type=\"application/xhtml+xml\"/>"
         "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
         "<item id=\"c1\" href=\"text/one%20a.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"c2\" href=\"../two.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "</manifest><spine toc=\"ncx\" " +
         std::string(spine_attributes) + ">" + std::string(itemrefs) + "</spine></package>";
}

InputBook book(std::string package, std::string first_page = "<html><body/></html>") {
  return InputBook(std::make_unique<MemoryArchive>(std::vector<MemoryMember>{
      {"META-INF/container.xml", kBookContainer},
      {"OEBPS/content.opf", std::move(package)},
      {"OEBPS/text/one a.xhtml", std::move(first_page)},
  }));
}

TEST(ReadEpubPackage, FindsThePackageItsSpineAndItsNavigation) {
  InputBook b = book(opf("", "<dc:language>de</dc:language>"));
  const auto read = read_epub_package(b);
  ASSERT_TRUE(read) << read.error().message();
  ASSERT_TRUE(*read);
  const EpubPackage& package = **read;
  EXPECT_EQ(package.path, "OEBPS/content.opf");
  EXPECT_EQ(package.language, "de");
  EXPECT_EQ(package.spine, (std::vector<std::string>{"OEBPS/text/one a.xhtml", "two.xhtml"}));
  EXPECT_EQ(package.nav, "OEBPS/nav.xhtml");
  EXPECT_EQ(package.ncx, "OEBPS/toc.ncx");
  EXPECT_EQ(package.identifier, std::nullopt);
}

TEST(ReadEpubPackage, TakesTheIdentifierThatThePackageNamesUnique) {
  InputBook b = book(opf("unique-identifier=\"bookid\"",
                         "<dc:identifier id=\"isbn\">978</dc:identifier>"
                         "<dc:identifier id=\"bookid\">\n urn:uuid:1 </dc:identifier>"));
  const auto read = read_epub_package(b);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->identifier, "urn:uuid:1");
}

TEST(ReadEpubPackage, ABookWithoutAReadablePackageHasNone) {
  struct Case {
    std::string_view name;
    std::vector<MemoryMember> members;
  };
  std::vector<Case> cases;
  cases.push_back({"no container", {}});
  cases.push_back({"a container that is no XML", {{"META-INF/container.xml", "<container"}}});
  cases.push_back(
      {"a container naming nothing there", {{"META-INF/container.xml", kBookContainer}}});
  cases.push_back({"a package of another namespace",
                   {{"META-INF/container.xml", kBookContainer},
                    {"OEBPS/content.opf", "<package xmlns=\"urn:x\"/>"}}});
  cases.push_back(
      {"a package that is no XML",
       {{"META-INF/container.xml", kBookContainer}, {"OEBPS/content.opf", "<package><metadata>"}}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputBook b(std::make_unique<MemoryArchive>(std::move(c.members)));
    const auto read = read_epub_package(b);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_FALSE(*read);
  }
  InputBook none;
  const auto read = read_epub_package(none);
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read);
}

TEST(ReadEpubPackage, APackageDocumentTooLargeToReadFailsBeforeItIsRead) {
  int reads = 0;
  InputBook b(std::make_unique<MemoryArchive>(std::vector<MemoryMember>{
      {"META-INF/container.xml", kBookContainer},
      {"OEBPS/content.opf", std::string(kMaxDescriptionSize + 1, ' '), std::nullopt, &reads},
  }));
  const auto read = read_epub_package(b);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(),
            "OEBPS/content.opf in the input book is larger than 16 MiB (16777217 bytes)");
  EXPECT_EQ(reads, 0);
}

TEST(EpubLanguage, TakesTheFirstWellFormedSourceAndLeavesOutWhatIsNotKnown) {
  struct Case {
    std::string_view name;
    std::string package;
    std::string first_page = "<html><body/></html>";
    DocumentLanguage want;
  };
  const std::vector<Case> cases = {
      {.name = "dc:language and the spine's direction",
       .package =
           opf("xml:lang=\"en\"", "<dc:language> ar </dc:language><dc:language>en</dc:language>",
               "page-progression-direction=\"rtl\""),
       .want = {.language = "ar", .direction = TextDirection::Rtl}},
      {.name = "a malformed dc:language gives way to the package's xml:lang",
       .package = opf("xml:lang=\"fr-CA\"", "<dc:language>English (US)</dc:language>"),
       .want = {.language = "fr-CA", .direction = {}}},
      {.name = "no language at all", .package = opf("", "<dc:title>T</dc:title>"), .want = {}},
      {.name = "a language tag with markup in it",
       .package = opf("", "<dc:language>en\"&gt;&lt;script&gt;</dc:language>"),
       .want = {}},
      {.name = "the first page's dir when the spine has none",
       .package =
           opf("", "<dc:language>he</dc:language>", "page-progression-direction=\"default\""),
       .first_page =
           "<?xml version=\"1.0\"?><!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "DIR=\"RTL\"><body/></html>",
       .want = {.language = "he", .direction = TextDirection::Rtl}},
      {.name = "the spine's direction wins over the page's",
       .package = opf("", "", "page-progression-direction=\"ltr\""),
       .first_page = "<html dir=\"rtl\"/>",
       .want = {.language = {}, .direction = TextDirection::Ltr}},
      {.name = "a page whose root is not html",
       .package = opf("", ""),
       .first_page = "<svg dir=\"rtl\"/>",
       .want = {}},
      {.name = "a page dir of auto",
       .package = opf("", ""),
       .first_page = "<html dir=\"auto\">",
       .want = {}},
      {.name = "a spine whose first page is missing",
       .package = opf("", "", "", "<itemref idref=\"c2\"/>"),
       .want = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputBook b = book(c.package, c.first_page);
    const auto package = read_epub_package(b);
    ASSERT_TRUE(package && *package);
    EXPECT_EQ(epub_language(**package, b), c.want);
  }
}

TEST(ResolveReference, CountsFromTheReferringMembersFolder) {
  EXPECT_EQ(resolve_reference("OEBPS/nav.xhtml", "text/c1.xhtml#s%201")->name,
            "OEBPS/text/c1.xhtml");
  EXPECT_EQ(resolve_reference("OEBPS/nav.xhtml", "text/c1.xhtml#s%201")->fragment, "s%201");
  EXPECT_EQ(resolve_reference("OEBPS/text/nav.xhtml", "../c%C3%A9.xhtml")->name,
            "OEBPS/c\xC3\xA9.xhtml");
  EXPECT_EQ(resolve_reference("OEBPS/nav.xhtml", "#top")->name, "OEBPS/nav.xhtml");
  EXPECT_EQ(resolve_reference("nav.xhtml", "c1.xhtml")->name, "c1.xhtml");
  EXPECT_FALSE(resolve_reference("nav.xhtml", "../c1.xhtml"));
  EXPECT_FALSE(resolve_reference("nav.xhtml", "https://example.org/c1.xhtml"));
  EXPECT_FALSE(resolve_reference("OEBPS/nav.xhtml", "https://example.org/c1.xhtml"));
  EXPECT_FALSE(resolve_reference("OEBPS/nav.xhtml", "//example.org/c1.xhtml"));
  EXPECT_FALSE(resolve_reference("nav.xhtml", "/c1.xhtml"));
}

}  // namespace
}  // namespace tavrel::input
