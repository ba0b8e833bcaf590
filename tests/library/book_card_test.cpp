/*
 * Builds the start of a converted book in memory and checks the card read from it: title, authors,
 * language and a thumbnail made from the cover. output_start() lays out the header comment and the
 * body, and each test varies one part of it. The parts are read independently, so a damaged one
 * leaves the others in place. The last test goes through a file, to show that the reader gets past
 * a very long header.
 */
#include "library/book_card.h"

#include <gtest/gtest.h>

#include "datauri/data_uri.h"
#include "image/thumbnail.h"
#include "output/document_start.h"
#include "support/scratch_dir.h"
#include "support/test_pictures.h"

namespace tavrel::library {
namespace {

// The start of an output: the header comment with `opf` as the head puts it
// (two tabs before each line), then `body`.
std::string output_start(std::string_view opf, std::string_view body) {
  // The layout has to follow the real head closely, since the card is found by the text around the
  // metadata.
  std::string text =
      std::string(output::kEarlierOutputStart) + "0.7.2\n\n\toriginal file name: x\n";
  text += "\toriginal file size: 1\n\n\tmetadata.opf:\n";
  // Each line of the metadata gets its two tabs, the last one too, although no line feed follows
  // it. The exit comes before remove_prefix because end is npos then; a text ending in a line feed
  // would give a last line of tabs alone.
  std::string_view rest = opf;
  while (true) {
    const std::size_t end = rest.find('\n');
    text += "\t\t";
    text += rest.substr(0, end);
    if (end == std::string_view::npos) break;
    text += '\n';
    rest.remove_prefix(end + 1);
  }
  text += "\n\tHTMLZ files which were discarded because they were not referenced (count: 0):\n";
  text += "\t\t\n-->\n<title>t</title></head><body>";
  return text + std::string(body);
}

// The title is broken over two lines and has double spaces, so the card must collapse them. Three
// creators show both separators: a comma, then "and" before the last.
constexpr std::string_view kOpf =
    "<?xml version=\"1.0\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\">\n"
    "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "    <dc:title>Dune,\n   the  novel</dc:title>\n"
    "    <dc:creator>Frank Herbert</dc:creator>\n"
    "    <dc:creator>Brian Herbert</dc:creator>\n    <dc:creator>Kevin J. Anderson</dc:creator>\n"
    "  </metadata>\n</package>";

TEST(BookCard, TitleAuthorsAndCoverFromTheOutput) {
  const std::string png = testing::png_of(600, 900, {20, 120, 40, 255});
  const std::string cover = "\n<img class=\"tavrel-cover\" alt=\"Book cover\" src=\"" +
                            datauri::data_uri("image/png", png) + "\">";
  const BookCard card = book_card(output_start(kOpf, cover), "fallback");
  EXPECT_EQ(card.title, "Dune, the novel");
  EXPECT_EQ(card.authors, "Frank Herbert, Brian Herbert and Kevin J. Anderson");
  // This fatal check guards the dereference in the next statement.
  ASSERT_TRUE(image::thumbnail(png, kThumbnailWidth, kThumbnailHeight));
  // The expected thumbnail comes from the same function, so this checks that the right picture and
  // limits are used and that the result is a JPEG data URI, not how it looks.
  EXPECT_EQ(card.thumbnail, datauri::data_uri("image/jpeg", *image::thumbnail(png, kThumbnailWidth,
                                                                              kThumbnailHeight)));
}

TEST(BookCard, WhatTheOutputDoesNotSayIsLeftOut) {
  struct Case {
    std::string_view name;
    std::string start;
    BookCard want;
  };
  // Whole cards are compared, so a stray value in another field fails too. Metadata that cannot be
  // read leaves the fallback title and no authors; a cover that cannot be decoded, or whose
  // attribute never closes, leaves title and authors as they are.
  const Case cases[] = {
      {"no title, no cover",
       output_start("<package><metadata/></package>", ""),
       {"fallback", "", ""}},
      {"metadata that is no XML", output_start("<package", ""), {"fallback", "", ""}},
      {"a cover that is no picture",
       output_start(kOpf,
                    "<img class=\"tavrel-cover\" alt=\"Book cover\" src=\"data:image/png;"
                    "base64,AAAA\">"),
       {"Dune, the novel", "Frank Herbert, Brian Herbert and Kevin J. Anderson", ""}},
      {"no header comment", "<html><body>", {"fallback", "", ""}},
      {"a cover cut off",
       output_start(kOpf,
                    "<img class=\"tavrel-cover\" alt=\"Book cover\" "
                    "src=\"data:image/png;base64,iVBOR"),
       {"Dune, the novel", "Frank Herbert, Brian Herbert and Kevin J. Anderson", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(book_card(c.start, "fallback"), c.want);
  }
}

TEST(BookCard, TheBooksLanguageFromItsHtmlStartTag) {
  // The cut is by length alone, so it relies on the output starting with exactly this doctype and
  // tag. Each case then puts its own tag in front of the same rest.
  const std::string rest =
      output_start(kOpf, "").substr(std::string_view("<!DOCTYPE html>\n<html>").size());
  struct Case {
    std::string_view name, html, want;
  };
  // The underscore in en_US makes it no language tag, so the card has no language instead of a
  // wrong one.
  const Case cases[] = {
      {"language and direction", "<html lang=\"ar\" dir=\"rtl\">", "ar"},
      {"language", "<html lang=\"de-CH\">", "de-CH"},
      {"none", "<html>", ""},
      {"direction alone", "<html dir=\"rtl\">", ""},
      {"no tag", "<html lang=\"en_US\">", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string start = "<!DOCTYPE html>\n" + std::string(c.html) + rest;
    EXPECT_EQ(book_card(start, "fallback").language, c.want);
  }
}

// A book's placeholder of one pixel is no cover: the page shows none.
TEST(BookCard, ACoverOfOnePixelIsNoCover) {
  // The PNG is valid, so the missing thumbnail is due to its size and not to a failed decode.
  const std::string png = testing::png_of(1, 1, {255, 255, 255, 255});
  const std::string cover = "\n<img class=\"tavrel-cover\" alt=\"Book cover\" src=\"" +
                            datauri::data_uri("image/png", png) + "\">";
  const BookCard card = book_card(output_start(kOpf, cover), "fallback");
  EXPECT_EQ(card.title, "Dune, the novel");
  EXPECT_EQ(card.thumbnail, "");
}

TEST(BookCard, ReadsAsFarAsTheCoverOfALongHead) {
  testing::ScratchDir dir;
  // The description puts 700 KiB, 716,800 bytes, ahead of the cover, so a reader with a smaller
  // fixed window would miss the picture.
  const std::string opf =
      "<package><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:title>Long</dc:title><dc:description>" +
      std::string(700u << 10, 'x') + "</dc:description></metadata></package>";
  const std::string png = testing::png_of(30, 40, {0, 0, 200, 255});
  const std::string cover = "\n<img class=\"tavrel-cover\" alt=\"Book cover\" src=\"" +
                            datauri::data_uri("image/png", png) + "\">";
  // Another 2 MiB follow the cover, as the text of a book would.
  const std::filesystem::path output =
      dir.write("long.epub.html", output_start(opf, cover) + std::string(2u << 20, 'y'));
  auto card = read_book_card(output);
  ASSERT_TRUE(card) << card.error().message();
  EXPECT_EQ(card->title, "Long");
  EXPECT_TRUE(card->thumbnail.starts_with("data:image/jpeg;base64,"));
  // A file that cannot be opened is a failure, not a card with fallback values.
  EXPECT_FALSE(read_book_card(dir.path() / "missing.html"));
}

}  // namespace
}  // namespace tavrel::library
