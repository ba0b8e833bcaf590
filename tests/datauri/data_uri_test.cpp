/*
 * Checks how a source name is turned into a MIME type by its extension and how image bytes become
 * data: URIs. Most tests run a table of cases and name the failing one with SCOPED_TRACE. The
 * streaming writers have no expected texts of their own: they are held to the functions that
 * return a string, whose output is pinned separately by literal cases.
 */
#include "datauri/data_uri.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::datauri {
namespace {

TEST(MimeTypeFor, MapsTheFiveExtensionsCaseInsensitively) {
  struct Case {
    std::string_view name, src, want;
  };
  const Case cases[] = {
      {"gif", "a.gif", "image/gif"},
      {"jpg", "images/cover.jpg", "image/jpeg"},
      {"upper-case JPG", "cover.JPG", "image/jpeg"},
      {"jpeg", "cover.jpeg", "image/jpeg"},
      {"mixed-case JpEg", "cover.JpEg", "image/jpeg"},
      {"png", "a.png", "image/png"},
      {"dot and extension only", ".png", "image/png"},
      {"svg", "drawing.svg", "image/svg+xml"},
      {"last dot counts", "a.tar.png", "image/png"},
      {"dot in a directory before", "images.v2/a.gif", "image/gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mime = mime_type_for(c.src);
    // Stops the test on a failure, since the next line dereferences the result.
    ASSERT_TRUE(mime) << mime.error().message();
    EXPECT_EQ(*mime, c.want);
  }
}

// What follows the last dot is taken whole as the extension, so "images.v2/photo" gives "v2/photo"
// and "a.png#p1" gives "png#p1", both unknown. A name without a dot gets the other message, which
// quotes the whole src.
TEST(MimeTypeFor, FailsForUnknownOrMissingExtensions) {
  struct Case {
    std::string_view name, src, want;
  };
  const Case cases[] = {
      {"webp", "images/photo.webp", "no mimetype for extension webp"},
      {"bmp upper case", "a.BMP", "no mimetype for extension bmp"},
      {"no dot", "images/photo", "no extension for src=images/photo"},
      {"empty", "", "no extension for src="},
      {"trailing dot", "photo.", "no mimetype for extension "},
      {"dot in a directory only", "images.v2/photo", "no mimetype for extension v2/photo"},
      {"fragment after the extension", "a.png#p1", "no mimetype for extension png#p1"},
      {"query after the extension", "a.png?x=1", "no mimetype for extension png?x=1"},
      // Only ASCII letters are lower-cased; other bytes stay as they are.
      {"non-ASCII extension", "a.P\xC3\x89G", "no mimetype for extension p\xC3\x89g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mime = mime_type_for(c.src);
    ASSERT_FALSE(mime);
    EXPECT_EQ(mime.error().chain(), std::vector<std::string>{std::string(c.want)});
  }
}

TEST(Base64Encode, WrittenToASinkInPiecesIsTheSameText) {
  // Around the piece size of the sink's space and its multiples.
  constexpr std::size_t kPiece = ByteSink::kMaxSpace / 4 * 3;
  std::string bytes;
  // Three bytes encode to four characters, so kPiece, a multiple of three, ends without padding.
  // One byte more or less leaves a remainder of one or two bytes that must be padded.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, kPiece - 1, kPiece, kPiece + 1, kPiece + 2,
                        2 * kPiece, 3 * kPiece + 2}) {
    SCOPED_TRACE(n);
    while (bytes.size() < n) bytes += static_cast<char>((bytes.size() * 37 + 11) & 0xff);
    // The lengths rise, so bytes only grows. The view is taken after the growth, because appending
    // may move the buffer.
    const std::string_view some(bytes.data(), n);
    // Starts with text in place to show that the sink appends to the string it is given.
    std::string streamed = "data:";
    StringSink sink(streamed);
    base64_encode_to(some, sink);
    EXPECT_TRUE(streamed == "data:" + base64_encode(some));
    std::string uri;
    StringSink uri_sink(uri);
    write_data_uri("image/png", some, uri_sink);
    EXPECT_TRUE(uri == data_uri("image/png", some));
  }
}

// The byte 0xff splits into the six-bit groups 111111 and 110000, that is 63 and 48, giving "/w"
// and two padding signs. Empty input still gets the full prefix.
TEST(DataUri, PrefixesTheMimeTypeToTheBase64Text) {
  struct Case {
    std::string_view name, mime, bytes, want;
  };
  const Case cases[] = {
      {"empty member", "image/png", "", "data:image/png;base64,"},
      {"one byte", "image/gif", "\xff", "data:image/gif;base64,/w=="},
      {"three bytes", "image/jpeg", "foo", "data:image/jpeg;base64,Zm9v"},
      {"svg", "image/svg+xml", "<svg/>", "data:image/svg+xml;base64,PHN2Zy8+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(data_uri(c.mime, c.bytes), c.want);
  }
}

TEST(StylesheetMimeTypeFor, ImagesOfTheImageTableAndTheFourFontTypes) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"a.ttf", "font/ttf"},      {"a.OTF", "font/otf"},   {"a.woff", "font/woff"},
      {"a.Woff2", "font/woff2"},  {"a.png", "image/png"},  {"a.JPG", "image/jpeg"},
      {"a.svg", "image/svg+xml"}, {"a.gif", "image/gif"},  {"a.eot", std::nullopt},
      {"a.webp", std::nullopt},   {"noext", std::nullopt}, {"fonts.ttf/a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stylesheet_mime_type_for(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace tavrel::datauri
