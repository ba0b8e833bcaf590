/*
 * Checks the path from an EPUB's container to its package, and from there to the book's language
 * and text direction. Helpers build whole books in memory; read_epub_package turns one into an
 * EpubPackage, and epub_language then takes that package together with the same book, since it may
 * have to look into the pages. Errors are kept apart from absence: a book without a usable package
 * gives a successful but empty result, while an oversized package document fails. Reference
 * resolution is tested on its own, on plain strings.
 */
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

// The books in this file share this container, so their package sits in OEBPS and the relative
// hrefs of its manifest count from that folder.
const std::string kBookContainer = testing::container_xml("OEBPS/content.opf");

// A package whose metadata, manifest and spine hold what is given.
std::string opf(std::string_view package_attributes, std::string_view metadata,
                std::string_view spine_attributes = "",
                std::string_view itemrefs = "<itemref idref=\"c1\"/><itemref idref=\"c2\"/>") {
  // The manifest is fixed and holds the awkward forms on purpose of the checks: nav is one of two
  // words in properties, the ncx is reached through the spine's toc id, one href has an escaped
  // space and another climbs out of OEBPS.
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

// The archive leaves out two.xhtml, nav.xhtml and toc.ncx although the manifest lists them, so the
// tests that use this book also show that the package is read without those members being there.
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
  // Spine entries are member names, not hrefs: text/one%20a.xhtml is unescaped and put under
  // OEBPS, and ../two.xhtml cancels OEBPS and ends at the root. The order is that of the itemrefs.
  EXPECT_EQ(package.spine, (std::vector<std::string>{"OEBPS/text/one a.xhtml", "two.xhtml"}));
  EXPECT_EQ(package.nav, "OEBPS/nav.xhtml");
  EXPECT_EQ(package.ncx, "OEBPS/toc.ncx");
}

TEST(ReadEpubPackage, ABookWithoutAReadablePackageHasNone) {
  struct Case {
    std::string_view name;
    std::vector<MemoryMember> members;
  };
  // The cases break the chain one link further each time: no container, one that does not parse,
  // one whose package is missing, then a package that is in the wrong namespace or is cut off.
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
    // The outer result holds a value while the inner optional is empty, so a caller must check
    // both before it uses the package.
    EXPECT_FALSE(*read);
  }
  // A default-constructed book, which was given no archive at all, has to end in the same empty
  // answer and not in an error.
  InputBook none;
  const auto read = read_epub_package(none);
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read);
}

TEST(ReadEpubPackage, APackageDocumentTooLargeToReadFailsBeforeItIsRead) {
  int reads = 0;
  // One space over the limit is enough, and the content need not be XML because it must be refused
  // by size. The counter belongs to the package member alone, so reading the container does not
  // disturb it.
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

// A book of `pages`, each a spine page of its own, whose package carries
// `package_attributes`, `metadata` and `spine_attributes`.
InputBook pages_book(std::string_view package_attributes, std::string_view metadata,
                     std::string_view spine_attributes, const std::vector<std::string>& pages,
                     int* reads = nullptr) {
  std::string items, itemrefs;
  std::vector<MemoryMember> members = {{"META-INF/container.xml", kBookContainer}};
  // Numbering starts at 1, so pages[0] becomes id p1, href p1.xhtml and member OEBPS/p1.xhtml. The
  // three must agree, or the spine would lead to a page that is not in the archive.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    items +=
        "<item id=\"p" + n + "\" href=\"p" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    itemrefs += "<itemref idref=\"p" + n + "\"/>";
    // The pages share one counter, which therefore gives the total of page reads. The container
    // and the package are added without it and do not count.
    members.emplace_back("OEBPS/p" + n + ".xhtml", pages[i], std::nullopt, reads);
  }
  // The package comes last because its manifest and spine are complete only after the loop. With
  // no pages both are empty, and the package must still be readable.
  members.emplace_back(
      "OEBPS/content.opf",
      "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" " +
          std::string(package_attributes) +
          "><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + std::string(metadata) +
          "</metadata><manifest>" + items + "</manifest><spine " + std::string(spine_attributes) +
          ">" + itemrefs + "</spine></package>");
  return InputBook(std::make_unique<MemoryArchive>(std::move(members)));
}

TEST(EpubLanguage, TakesTheFirstWellFormedLanguageAndTheDirectionItsTextRuns) {
  // The rtl page declares the XHTML namespace and the ltr page does not; the cases below expect
  // the dir of either to count.
  const std::string rtl = "<html xmlns=\"http://www.w3.org/1999/xhtml\" dir=\"rtl\"><body/></html>";
  const std::string ltr = "<html dir=\"ltr\"><body/></html>";
  const std::string plain = "<html><body/></html>";
  struct Case {
    std::string_view name;
    std::string package_attributes, metadata, spine_attributes;
    std::vector<std::string> pages;
    DocumentLanguage want;
  };
  // A well-formed language settles the matter: he gives Rtl over two ltr pages, while en and ja
  // leave the direction empty even if pages or progression say rtl. Without a language the pages
  // vote, and more than half must agree: two of three suffice, one of two does not. In the case of
  // the late root tag, the comment takes 4 + 8192 + 3 characters, so the tag starts at offset 8199
  // and its dir is not seen.
  const std::vector<Case> cases = {
      {"dc:language written right to left, with the spine's progression",
       "xml:lang=\"en\"",
       "<dc:language> ar </dc:language><dc:language>en</dc:language>",
       "page-progression-direction=\"rtl\"",
       {plain},
       {.language = "ar", .direction = TextDirection::Rtl}},
      {"a language written right to left without a progression, its pages ltr",
       "",
       "<dc:language>he</dc:language>",
       "",
       {ltr, ltr},
       {.language = "he", .direction = TextDirection::Rtl}},
      {"Urdu, Persian and Yiddish run right to left too",
       "",
       "<dc:language>ur-PK</dc:language>",
       "",
       {plain},
       {.language = "ur-PK", .direction = TextDirection::Rtl}},
      {"Japanese turning its pages right to left runs left to right",
       "",
       "<dc:language>ja</dc:language>",
       "page-progression-direction=\"rtl\"",
       {rtl},
       {.language = "ja", .direction = {}}},
      {"Chinese likewise",
       "",
       "<dc:language>zh-TW</dc:language>",
       "page-progression-direction=\"rtl\"",
       {plain},
       {.language = "zh-TW", .direction = {}}},
      {"a language left to right whose pages say rtl",
       "",
       "<dc:language>en</dc:language>",
       "",
       {rtl, rtl},
       {.language = "en", .direction = {}}},
      {"a malformed dc:language gives way to the package's xml:lang",
       "xml:lang=\"fr-CA\"",
       "<dc:language>English (US)</dc:language>",
       "",
       {plain},
       {.language = "fr-CA", .direction = {}}},
      {"a language tag with markup in it",
       "",
       "<dc:language>en\"&gt;&lt;script&gt;</dc:language>",
       "",
       {plain},
       {}},
      {"no language: most pages say rtl, the first ltr",
       "",
       "<dc:title>T</dc:title>",
       "",
       {ltr, rtl, rtl},
       {.language = {}, .direction = TextDirection::Rtl}},
      {"no language: the pages' dir in any case, after a declaration and a doctype",
       "",
       "",
       "",
       {"<?xml version=\"1.0\"?><!DOCTYPE html><!-- a comment --><html "
        "xmlns=\"http://www.w3.org/1999/xhtml\" DIR=\"RTL\"><body/></html>"},
       {.language = {}, .direction = TextDirection::Rtl}},
      {"no language: half the pages rtl is not most", "", "", "", {rtl, plain}, {}},
      {"no language: most pages say ltr",
       "",
       "",
       "page-progression-direction=\"rtl\"",
       {ltr, ltr, rtl},
       {.language = {}, .direction = TextDirection::Ltr}},
      {"no language: a spine progression alone says nothing",
       "",
       "",
       "page-progression-direction=\"rtl\"",
       {plain, plain},
       {}},
      {"no language: a page whose root is not html", "", "", "", {"<svg dir=\"rtl\"/>"}, {}},
      {"no language: a page dir of auto", "", "", "", {"<html dir=\"auto\">"}, {}},
      {"no language: a root tag past the start that is read",
       "",
       "",
       "",
       {"<!--" + std::string(8192, 'x') + "--><html dir=\"rtl\">"},
       {}},
      {"no language and no pages", "", "", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputBook b = pages_book(c.package_attributes, c.metadata, c.spine_attributes, c.pages);
    const auto package = read_epub_package(b);
    // Both levels are checked because the next line dereferences twice: the first for the result,
    // the second for the optional in it.
    ASSERT_TRUE(package && *package);
    EXPECT_EQ(epub_language(**package, b), c.want);
  }
}

TEST(EpubLanguage, ReadsNoMorePagesThanSettleTheCount) {
  const std::string rtl = "<html dir=\"rtl\"/>";
  int reads = 0;
  // No language is given, so the direction has to come from the pages and reading them cannot be
  // skipped.
  InputBook b = pages_book("", "", "", std::vector<std::string>(9, rtl), &reads);
  const auto package = read_epub_package(b);
  ASSERT_TRUE(package && *package);
  EXPECT_EQ(epub_language(**package, b).direction, TextDirection::Rtl);
  // Five rtl pages out of nine are already more than half, and the other four could not overturn
  // them, so reading stops there. A change that reads the whole spine first would give the same
  // direction but nine reads.
  EXPECT_EQ(reads, 5);
}

TEST(ResolveReference, CountsFromTheReferringMembersFolder) {
  // The name and the fragment are treated differently: the name is joined to the folder and
  // unescaped, while the fragment loses its # but keeps its escape, s%201.
  EXPECT_EQ(resolve_reference("OEBPS/nav.xhtml", "text/c1.xhtml#s%201")->name,
            "OEBPS/text/c1.xhtml");
  EXPECT_EQ(resolve_reference("OEBPS/nav.xhtml", "text/c1.xhtml#s%201")->fragment, "s%201");
  EXPECT_EQ(resolve_reference("OEBPS/text/nav.xhtml", "../c%C3%A9.xhtml")->name,
            "OEBPS/c\xC3\xA9.xhtml");
  // A bare fragment points into the referring member itself, so the name is that member's own and
  // not its folder.
  EXPECT_EQ(resolve_reference("OEBPS/nav.xhtml", "#top")->name, "OEBPS/nav.xhtml");
  EXPECT_EQ(resolve_reference("nav.xhtml", "c1.xhtml")->name, "c1.xhtml");
  // At the root there is no folder left for .. to remove, so the reference has no target. Compare
  // OEBPS/text/nav.xhtml above, where the same step leads to OEBPS.
  EXPECT_FALSE(resolve_reference("nav.xhtml", "../c1.xhtml"));
  // References with a scheme, with a host after two slashes, or with a leading slash are refused
  // rather than joined to the folder as if they were member names.
  EXPECT_FALSE(resolve_reference("nav.xhtml", "https://example.org/c1.xhtml"));
  EXPECT_FALSE(resolve_reference("OEBPS/nav.xhtml", "https://example.org/c1.xhtml"));
  EXPECT_FALSE(resolve_reference("OEBPS/nav.xhtml", "//example.org/c1.xhtml"));
  EXPECT_FALSE(resolve_reference("nav.xhtml", "/c1.xhtml"));
}

}  // namespace
}  // namespace tavrel::input
