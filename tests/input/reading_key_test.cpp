#include "input/reading_key.h"

#include <gtest/gtest.h>

#include <string>

#include "base/sha256.h"
#include "input/epub_package.h"

namespace tavrel::input {
namespace {

// A package document whose metadata holds `identifiers`.
std::string package_with(std::string_view identifiers, std::string_view unique = "uuid_id") {
  return std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier=")") +
         std::string(unique) + R"(">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">
    )" + std::string(identifiers) +
         R"(
  </metadata>
</package>
)";
}

// What Calibre writes in every conversion, afresh each time.
constexpr std::string_view kCalibreOwn =
    R"(<dc:identifier opf:scheme="calibre" id="calibre_id">246be096-7835</dc:identifier>
    <dc:identifier opf:scheme="uuid" id="uuid_id">b2d98b16-e63c</dc:identifier>)";

std::string by_file(std::string_view named) {
  return "file:" + hex_text(sha256(named)).substr(0, 16);
}

TEST(ReadingKey, IsTheBooksOwnIdentifierElseTheFilesNameAndSize) {
  const std::optional<std::string> epub = "urn:uuid:0000-2089577693";
  struct Case {
    std::string_view name;
    std::optional<std::string> book_identifier;
    std::string metadata_opf;
    std::string want;
  };
  const Case cases[] = {
      {"the input EPUB's identifier first", epub,
       package_with(std::string(kCalibreOwn) +
                    R"(<dc:identifier opf:scheme="ISBN">9780000000002</dc:identifier>)"),
       "urn:uuid:0000-2089577693"},
      {"an identifier Calibre kept from the book", std::nullopt,
       package_with(std::string(kCalibreOwn) +
                    R"(<dc:identifier opf:scheme="ISBN"> 9780000000002
                    </dc:identifier>)"),
       "9780000000002"},
      {"Calibre's own schemes in any case are no key", std::nullopt,
       package_with(R"(<dc:identifier opf:scheme="UUID" id="uuid_id">x</dc:identifier>
                    <dc:identifier opf:scheme="Calibre">y</dc:identifier>)"),
       by_file("book.mobi\n1234")},
      {"only Calibre's: the file", std::nullopt, package_with(kCalibreOwn),
       by_file("book.mobi\n1234")},
      {"an empty identifier is none", std::nullopt,
       package_with(R"(<dc:identifier opf:scheme="ISBN">  </dc:identifier>)"),
       by_file("book.mobi\n1234")},
      {"metadata.opf that is no XML", std::nullopt, "<package", by_file("book.mobi\n1234")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reading_key(c.book_identifier, c.metadata_opf, "book.mobi", 1234), c.want);
  }
  EXPECT_NE(reading_key(std::nullopt, "", "book.mobi", 1235),
            reading_key(std::nullopt, "", "book.mobi", 1234));
  EXPECT_NE(reading_key(std::nullopt, "", "book2.mobi", 1234),
            reading_key(std::nullopt, "", "book.mobi", 1234));
}

TEST(ReadingKey, ALongIdentifierIsCutAtACharacterBoundary) {
  const std::optional<std::string> epub =
      std::string(kMaxKeyIdentifier - 1, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(reading_key(epub, "", "b", 1), std::string(kMaxKeyIdentifier - 1, 'a'));
}

TEST(PackageIdentifier, IsTheUniqueOneElseTheFirst) {
  struct Case {
    std::string_view name;
    std::string xml;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"the one unique-identifier names",
       package_with(R"(<dc:identifier id="a">first</dc:identifier>
                    <dc:identifier id="bookid">urn:uuid:1</dc:identifier>)",
                    "bookid"),
       "urn:uuid:1"},
      {"else the first", package_with(R"(<dc:identifier>first</dc:identifier>
                    <dc:identifier>second</dc:identifier>)"),
       "first"},
      {"none", package_with("<dc:title>T</dc:title>"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = xml::XmlDocument::parse(c.xml);
    ASSERT_TRUE(document);
    EXPECT_EQ(package_identifier(document->root()), c.want);
  }
}

}  // namespace
}  // namespace tavrel::input
