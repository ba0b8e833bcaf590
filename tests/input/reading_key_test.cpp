/*
 * Checks how a stable key for a book is chosen: an identifier from the input EPUB, else one from
 * metadata.opf that Calibre did not make itself, else a hash of the file's name and size.
 * package_with() builds the metadata and by_file() computes the expected fallback on its own. The
 * last test covers the step before, reading identifiers out of a parsed package.
 */
#include "input/reading_key.h"

#include <gtest/gtest.h>

#include <string>

#include "base/sha256.h"
#include "input/epub_package.h"

namespace tavrel::input {
namespace {

// A package document whose metadata holds `identifiers`.
std::string package_with(std::string_view identifiers, std::string_view unique = "uuid_id") {
  // The default unique id is the one that Calibre's uuid carries, so in the cases below the
  // package itself names that identifier as unique and it must still be passed over.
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

// The argument is the file name, a line feed and the size in decimal. Only the first 16 hex digits
// of the digest, 64 bits, go into the key.
std::string by_file(std::string_view named) {
  return "file:" + hex_text(sha256(named)).substr(0, 16);
}

TEST(ReadingKey, IsTheBooksOwnIdentifierElseTheFilesNameAndSize) {
  // The unique identifier stands second, so a choice by position would give 978 and fail. The
  // white space around it must be trimmed from the key.
  const std::vector<BookIdentifier> epub = {
      {.text = "978", .scheme = "ISBN", .unique = false},
      {.text = " urn:uuid:0000-2089577693\n", .scheme = std::nullopt, .unique = true},
  };
  struct Case {
    std::string_view name;
    std::vector<BookIdentifier> book_identifiers;
    std::string metadata_opf;
    std::string want;
  };
  // The first case also has a usable ISBN in metadata.opf, which shows that the EPUB's identifier
  // goes first. The later ones take away one source after another until just name and size are
  // left.
  const Case cases[] = {
      {"the input EPUB's unique identifier first", epub,
       package_with(std::string(kCalibreOwn) +
                    R"(<dc:identifier opf:scheme="ISBN">9780000000002</dc:identifier>)"),
       "urn:uuid:0000-2089577693"},
      {"an identifier Calibre kept from the book",
       {},
       package_with(std::string(kCalibreOwn) +
                    R"(<dc:identifier opf:scheme="ISBN"> 9780000000002
                    </dc:identifier>)"),
       "9780000000002"},
      {"Calibre's own schemes in any case are no key",
       {},
       package_with(R"(<dc:identifier opf:scheme="UUID" id="uuid_id">x</dc:identifier>
                    <dc:identifier opf:scheme="Calibre">y</dc:identifier>)"),
       by_file("book.mobi\n1234")},
      {"only Calibre's: the file", {}, package_with(kCalibreOwn), by_file("book.mobi\n1234")},
      {"an empty identifier is none",
       {},
       package_with(R"(<dc:identifier opf:scheme="ISBN">  </dc:identifier>)"),
       by_file("book.mobi\n1234")},
      {"metadata.opf that is no XML", {}, "<package", by_file("book.mobi\n1234")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reading_key(c.book_identifiers, c.metadata_opf, "book.mobi", 1234), c.want);
  }
  // Name and size each change the key by themselves. The empty metadata yields no identifier, so
  // these calls reach the fallback.
  EXPECT_NE(reading_key({}, "", "book.mobi", 1235), reading_key({}, "", "book.mobi", 1234));
  EXPECT_NE(reading_key({}, "", "book2.mobi", 1234), reading_key({}, "", "book.mobi", 1234));
}

TEST(ReadingKey, ALongIdentifierIsCutAtACharacterBoundary) {
  // The two-byte character starts at the last byte the limit allows, so a cut at the limit would
  // split it. It is dropped whole, and the key ends one byte short of the limit.
  const std::vector<BookIdentifier> epub = {
      {.text = std::string(kMaxKeyIdentifier - 1, 'a') + "\xC3\xA9" + "tail",
       .scheme = std::nullopt}};
  EXPECT_EQ(reading_key(epub, "", "b", 1), std::string(kMaxKeyIdentifier - 1, 'a'));
}

TEST(PackageIdentifiers, AreEveryIdentifierWithItsSchemeAndTheUniqueOneMarked) {
  auto document = xml::XmlDocument::parse(package_with(
      R"(<dc:identifier id="a" opf:scheme="ISBN">978</dc:identifier>
         <dc:title>T</dc:title>
         <dc:identifier id="bookid">urn:uuid:1</dc:identifier>)",
      "bookid"));
  ASSERT_TRUE(document);
  // The title between the identifiers is skipped, and the result keeps document order.
  const std::vector<BookIdentifier> ids = package_identifiers(document->root());
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].text, "978");
  EXPECT_EQ(ids[0].scheme, "ISBN");
  EXPECT_FALSE(ids[0].unique);
  EXPECT_EQ(ids[1].text, "urn:uuid:1");
  // A missing scheme is no value, not an empty string.
  EXPECT_EQ(ids[1].scheme, std::nullopt);
  EXPECT_TRUE(ids[1].unique);
}

}  // namespace
}  // namespace tavrel::input
