/*
 * Checks how MemberEncryption reads a book's encryption.xml and restores fonts whose opening bytes
 * were XORed with a key taken from the book's identifier. The helpers build a book and its parsed
 * package, then the tests ask unusable whether a member can be used and pass its bytes to reveal,
 * which changes them in place. Keys are written out as hex here, so the expected result does not
 * depend on the code under test deriving them. A missing key or real encryption is reported as a
 * reason, and a document that cannot be parsed marks nothing.
 */
#include "input/member_encryption.h"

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

// The bytes of `hex`.
std::vector<std::uint8_t> key_bytes(std::string_view hex) {
  std::vector<std::uint8_t> out;
  // Two digits make one byte, so 0a1b gives 0x0a and 0x1b. The condition i + 1 < size drops an odd
  // last digit and also holds for an empty string, where size - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// `font` with its first `length` bytes XORed with `key`, as a book stores it.
std::string obfuscated(std::string font, const std::vector<std::uint8_t>& key, std::size_t length) {
  // The key repeats over the range: with 20 bytes, font[20] meets key[0] again. It must not be
  // empty, since its size is the divisor. A font shorter than length is changed up to its end. XOR
  // is its own inverse, so the same step also restores the bytes.
  for (std::size_t i = 0; i < length && i < font.size(); ++i)
    font[i] = static_cast<char>(static_cast<std::uint8_t>(font[i]) ^ key[i % key.size()]);
  return font;
}

// A font-sized run of bytes of every value.
std::string font_bytes() {
  std::string font;
  // The factor 7 is odd, so each run of 256 steps takes in all byte values, and i / 256 shifts the
  // next run: i = 0 gives 0 and i = 256 gives 1793 & 0xff = 1. The 3000 bytes go well past the
  // 1040 that are XORed at most, so a reveal that went too far would show.
  for (int i = 0; i < 3000; ++i) font += static_cast<char>((i * 7 + i / 256) & 0xff);
  return font;
}

// Each pair is an algorithm and the URI of the member it applies to. Both are inserted without XML
// escaping, so callers must pass text that is valid inside an attribute.
std::string encryption_xml(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text =
      "<?xml version=\"1.0\"?><encryption "
      "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
      "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">";
  for (const auto& [algorithm, uri] : entries) {
    text += "<enc:EncryptedData><enc:EncryptionMethod Algorithm=\"" + algorithm +
            "\"/><enc:CipherData><enc:CipherReference URI=\"" + uri +
            "\"/></enc:CipherData></enc:EncryptedData>";
  }
  return text + "</encryption>";
}

// The two travel together because MemberEncryption::read needs both: the book for its encryption
// document, the package for the identifiers that give the key.
struct EncryptedBook {
  InputBook book;
  EpubPackage package;
};

// A book whose package has `identifiers` (markup; the unique one has the id
// "uid") and whose encryption.xml lists `entries`.
EncryptedBook encrypted_book_with(std::string_view identifiers,
                                  const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::string opf =
      "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
      "unique-identifier=\"uid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:opf=\"http://www.idpf.org/2007/opf\">" +
      std::string(identifiers) + "</metadata><manifest/><spine/></package>";
  // The listed fonts are not put in the archive; the tests hand their bytes to reveal directly.
  // The package starts out empty because it can be parsed only once the book exists.
  EncryptedBook b{InputBook(std::make_unique<MemoryArchive>(std::vector<MemoryMember>{
                      {"META-INF/container.xml", testing::container_xml("OEBPS/content.opf")},
                      {"META-INF/encryption.xml", encryption_xml(entries)},
                      {"OEBPS/content.opf", opf}})),
                  {}};
  auto package = read_epub_package(b.book);
  // An ASSERT macro returns without a value and would not compile in a function that returns a
  // book, hence EXPECT.
  EXPECT_TRUE(package && *package);
  b.package = std::move(**package);
  return b;
}

constexpr std::string_view kUuid = "urn:uuid:0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
// SHA-1 of kUuid, and its 16 bytes.
constexpr std::string_view kIdpfKey = "732a5de8f172b192947f392929164ce8b75824f0";
// These are the hex digits of kUuid without prefix and hyphens, 16 bytes in all, where the other
// key has 20.
constexpr std::string_view kAdobeKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

TEST(MemberEncryption, UndoesEachObfuscationWithTheKeyOfTheBooksIdentifier) {
  struct Case {
    std::string_view name;
    std::string identifiers;
    std::string algorithm;
    std::string uri;
    std::string_view key;
    std::size_t length;
  };
  // The first case splits kUuid after 20 characters, inside the digits, so trimming the ends would
  // not be enough to reach the same key. The last one has the UUID in braces and capitals on an
  // identifier that is not the unique one. URIs with %20 and with a plain space must both match
  // the same member name.
  const Case cases[] = {
      {"IDPF: the unique identifier, its white space removed",
       "<dc:identifier id=\"isbn\">urn:isbn:0</dc:identifier><dc:identifier id=\"uid\">\n  " +
           std::string(kUuid.substr(0, 20)) + " \t" + std::string(kUuid.substr(20)) +
           "\n</dc:identifier>",
       std::string(kIdpfObfuscation), "OEBPS/Fonts/Keeper%20Italic.ttf", kIdpfKey, 1040},
      {"IDPF: a unique identifier that is no UUID",
       "<dc:identifier id=\"uid\">urn:isbn:978-3-16-148410-0</dc:identifier>",
       std::string(kIdpfObfuscation), "OEBPS/Fonts/Keeper Italic.ttf",
       "79a62077d053a6627d69208da0d9fd4cf9c08856", 1040},
      {"Adobe: the unique identifier's UUID",
       "<dc:identifier id=\"uid\">" + std::string(kUuid) + "</dc:identifier>",
       std::string(kAdobeObfuscation), "OEBPS/Fonts/Keeper%20Italic.ttf", kAdobeKey, 1024},
      {"Adobe: another identifier's UUID, by its scheme",
       "<dc:identifier id=\"uid\">urn:isbn:0</dc:identifier><dc:identifier "
       "opf:scheme=\"UUID\">{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}</dc:identifier>",
       std::string(kAdobeObfuscation), "OEBPS/Fonts/Keeper Italic.ttf", kAdobeKey, 1024},
  };
  const std::string font = font_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncryptedBook b = encrypted_book_with(c.identifiers, {{c.algorithm, c.uri}});
    const MemberEncryption encryption = MemberEncryption::read(b.book, b.package);
    const std::string name = "OEBPS/Fonts/Keeper Italic.ttf";
    EXPECT_EQ(encryption.unusable(name), std::nullopt);
    std::string bytes = obfuscated(font, key_bytes(c.key), c.length);
    // If the XOR had changed nothing, the comparison after reveal would pass even if reveal did no
    // work.
    ASSERT_NE(bytes, font);
    encryption.reveal(name, bytes);
    EXPECT_EQ(bytes, font);
    // Another member is left as it is.
    std::string other = font;
    encryption.reveal("OEBPS/Fonts/other.ttf", other);
    EXPECT_EQ(other, font);
  }
}

TEST(MemberEncryption, SaysWhyAMemberCannotBeUsed) {
  struct Case {
    std::string_view name;
    std::string identifiers;
    std::string algorithm;
    std::optional<std::string> want;
  };
  // The reasons differ: an algorithm other than the two XOR schemes counts as encrypted, while a
  // known scheme without a key says that the identifier is lacking. In the second case the
  // identifier has no id, so the package's uid points to nothing; in the last, 0a1b supplies 2 of
  // the 16 bytes needed.
  const Case cases[] = {
      {"real encryption", "<dc:identifier id=\"uid\">" + std::string(kUuid) + "</dc:identifier>",
       "http://www.w3.org/2001/04/xmlenc#aes128-cbc", "encrypted"},
      {"IDPF without a unique identifier", "<dc:identifier>x</dc:identifier>",
       std::string(kIdpfObfuscation), "obfuscated, but the book has no identifier that undoes it"},
      {"Adobe without a UUID", "<dc:identifier id=\"uid\">urn:isbn:0</dc:identifier>",
       std::string(kAdobeObfuscation), "obfuscated, but the book has no identifier that undoes it"},
      {"Adobe with a UUID that is cut short",
       "<dc:identifier id=\"uid\">urn:uuid:0a1b</dc:identifier>", std::string(kAdobeObfuscation),
       "obfuscated, but the book has no identifier that undoes it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncryptedBook b = encrypted_book_with(c.identifiers, {{c.algorithm, "fonts/a.otf"}});
    const MemberEncryption encryption = MemberEncryption::read(b.book, b.package);
    EXPECT_EQ(encryption.unusable("fonts/a.otf"), c.want);
    // A member that encryption.xml does not list has no reason against it, whatever is wrong with
    // the listed one.
    EXPECT_EQ(encryption.unusable("fonts/b.otf"), std::nullopt);
  }
}

TEST(MemberEncryption, ABookWithoutAnEncryptionDocumentThatReadsHasNone) {
  for (const std::string_view text : {"", "<encryption", "not xml at all"}) {
    SCOPED_TRACE(text);
    InputBook book(std::make_unique<MemoryArchive>(
        std::vector<MemoryMember>{{"META-INF/encryption.xml", std::string(text)}}));
    // The object comes back directly, with no error to check, so an empty, cut-off or non-XML
    // document has to behave like a book that lists no members.
    const MemberEncryption encryption = MemberEncryption::read(book, EpubPackage{});
    EXPECT_EQ(encryption.unusable("fonts/a.otf"), std::nullopt);
  }
}

}  // namespace
}  // namespace tavrel::input
