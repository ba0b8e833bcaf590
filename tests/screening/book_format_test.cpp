/*
 * Checks that the extension of a book can be told from the start of its bytes alone, and which
 * file names count as having one. Each case builds a whole file in memory, cuts it to its first
 * block with first_block_of and compares what extension_from_content makes of it with the
 * extension wanted. Content close to a book format, such as a spreadsheet in the same container as
 * an ODT, has to give nullopt rather than the near match.
 */
#include "screening/book_format.h"

#include <gtest/gtest.h>

#include <string>

#include "first_block.h"
#include "palmdb_fixture.h"
#include "support/zip_writer.h"

namespace tavrel::screening {
namespace {

// A MOBI header of format version `version` in the first record.
std::string mobi_book(std::uint32_t version) {
  // The version fills the last four of these 40 bytes. With two records the data starts at 78 + 2
  // * 8 + 2 = 96, so the version sits at bytes 132 to 135 of the file.
  std::string record(16 + 24, '\0');
  record.replace(16, 4, "MOBI");
  testing::put_big_endian(record, 36, version, 4);
  return testing::palmdb_file({record, "text"});
}

TEST(BookFormat, TellsTheFormatsOfBooksWithoutAnExtensionFromTheirFirstBlock) {
  using tavrel::testing::build_zip;
  // Kept out of deflate where it is used: 8000 equal letters would shrink to a few bytes and bring
  // word/ back into the first block.
  const std::string long_member(8000, 'x');
  struct Case {
    std::string_view name;
    std::string bytes;
    std::optional<std::string_view> want;
  };
  // A deflated mimetype leaves no readable media type in the block, so it gives nullopt where the
  // same text stored gives epub. An offset of 90000 leaves no version to read, and the answer is
  // then mobi.
  const Case cases[] = {
      {"an EPUB",
       build_zip({{.name = "mimetype", .content = "application/epub+zip"},
                  {.name = "META-INF/container.xml", .content = "<container/>", .method = 8}}),
       "epub"},
      {"an EPUB without its mimetype, as Calibre writes its guide",
       build_zip({{.name = "META-INF/container.xml", .content = "<container/>", .method = 8},
                  {.name = "content.opf", .content = "<package/>", .method = 8}}),
       "epub"},
      {"an ODT",
       build_zip({{.name = "mimetype", .content = "application/vnd.oasis.opendocument.text"}}),
       "odt"},
      {"an OpenDocument spreadsheet",
       build_zip(
           {{.name = "mimetype", .content = "application/vnd.oasis.opendocument.spreadsheet"}}),
       std::nullopt},
      {"a deflated mimetype",
       build_zip({{.name = "mimetype", .content = "application/epub+zip", .method = 8}}),
       std::nullopt},
      {"a DOCX",
       build_zip({{.name = "[Content_Types].xml", .content = "<Types/>", .method = 8},
                  {.name = "_rels/.rels", .content = "<Relationships/>", .method = 8},
                  {.name = "word/document.xml", .content = "<w:document/>", .method = 8}}),
       "docx"},
      {"a DOCX whose word/ comes past the first block",
       build_zip({{.name = "[Content_Types].xml", .content = "<Types/>"},
                  {.name = "docProps/big.xml", .content = long_member},
                  {.name = "word/document.xml", .content = "<w:document/>"}}),
       std::nullopt},
      {"an XLSX",
       build_zip({{.name = "[Content_Types].xml", .content = "<Types/>", .method = 8},
                  {.name = "xl/workbook.xml", .content = "<workbook/>", .method = 8}}),
       std::nullopt},
      {"another ZIP", build_zip({{.name = "a.txt", .content = "a"}}), std::nullopt},
      {"a MOBI", mobi_book(6), "mobi"},
      {"an AZW3", mobi_book(8), "azw3"},
      {"a PalmDB whose first record lies past the block", testing::palmdb_header(1, {90000}),
       "mobi"},
      {"an FB2",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- made by hand -->\n"
       "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">",
       "fb2"},
      {"an FB2 with a prefix", "<fb:FictionBook xmlns:fb=\"x\"/>", "fb2"},
      {"another XML document", "<?xml version=\"1.0\"?><html/>", std::nullopt},
      {"an unfinished declaration", "<?xml version", std::nullopt},
      {"plain text", "Once upon a time", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Short input is padded with zeros, so the empty case is a block of nothing but zeros.
    EXPECT_EQ(extension_from_content(testing::first_block_of(c.bytes)), c.want);
  }
}

TEST(BookFormat, ANameHasAnExtensionAfterADotThatDoesNotStartIt) {
  EXPECT_TRUE(has_extension("a.epub"));
  EXPECT_TRUE(has_extension("a.b"));
  EXPECT_FALSE(has_extension("Dune"));
  // The dot is at position 0 and does not count; in "a.b" it is at position 1 and does.
  EXPECT_FALSE(has_extension(".hidden"));
  EXPECT_FALSE(has_extension(""));
}

}  // namespace
}  // namespace tavrel::screening
