/*
 * Checks how a referenced archive member becomes a data URI, from the bottom up: extension to MIME
 * type, bytes to base64, the two joined, and last the rewriting of an element's attribute. The
 * pure functions run through tables of cases, and the base64 encoder is also held against a slow
 * reference. The element tests put an in-memory archive into an HtmlzFiles, hand a FakeElement to
 * inline_reference or an ImageInliner, and then look at both sides: the element's attributes and
 * inserted text, and the names that HtmlzFiles reports as unreferenced or missing. Those two sets
 * change with each reference handled, so cases that must not see each other's names build their
 * own HtmlzFiles.
 */
#include "book/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "book/fake_element.h"
#include "book/memory_archive.h"

namespace tavrel::book {
namespace {

using testing::FakeElement;
using testing::MemoryMember;

// An unordered set has no fixed iteration order, so its names are sorted before they are compared
// with a literal list.
std::vector<std::string> sorted(const std::unordered_set<std::string>& set) {
  std::vector<std::string> v(set.begin(), set.end());
  std::sort(v.begin(), v.end());
  return v;
}

// The type depends on the text after the last dot of the whole string, with letter case ignored:
// "cover.JpEg" counts as "jpeg", and "images.v2/a.gif" as "gif" because the directory's dot comes
// earlier.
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
    // Has to end the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(mime) << mime.error().message();
    EXPECT_EQ(*mime, c.want);
  }
}

// Two failures are told apart. Without a dot the message quotes the whole src; with one it quotes
// the lower-cased text after the last dot, even when that is empty. The path is not split and no
// fragment or query is cut off, so "images.v2/photo" has the extension "v2/photo" and "a.png#p1"
// has "png#p1".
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
    // Comparing the whole chain also proves that no further cause lies beneath the message.
    EXPECT_EQ(mime.error().chain(), std::vector<std::string>{std::string(c.want)});
  }
}

// The inputs grow by one byte, so every remainder modulo three comes up: one byte left over ends
// in "==", two end in "=", and none needs no padding.
TEST(Base64Encode, MatchesTheTestVectorsOfRfc4648) {
  struct Case {
    std::string_view input, want;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(base64_encode(c.input), c.want);
  }
}

// A plain bit-by-bit encoder to hold the fast one against.
std::string reference_base64(std::string_view bytes) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Never cleared: bits already written out move up and fall off the top, which is well defined
  // for an unsigned type, and the 0x3f mask hides those still there.
  std::uint32_t bits = 0;
  int count = 0;
  // The unsigned type matters: where char is signed, 0xff would widen to a value with all upper
  // bits set, and the OR would spoil the bits still waiting.
  for (unsigned char b : bytes) {
    bits = (bits << 8) | b;
    count += 8;
    // At most 4 bits wait from the byte before, so at most 12 are pending here. For "f" (01100110)
    // the first six bits, 011001, are 25 and give 'Z'; two bits remain.
    while (count >= 6) {
      count -= 6;
      out += kAlphabet[(bits >> count) & 0x3f];
    }
  }
  // The leftover bits are filled up with zeros on the right. For "f" the remaining 10 becomes
  // 100000, which is 32 or 'g', and the padding completes "Zg==".
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3f];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

TEST(Base64Encode, EncodesEveryByteValue) {
  std::string all;
  // The counter is an int because it must reach 256 to end the loop, which an eight-bit char
  // cannot.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(base64_encode(all), reference_base64(all));
  // Every byte in each of the three positions of a group.
  for (int shift = 0; shift < 3; ++shift) {
    SCOPED_TRACE(shift);
    // The lengths 256, 257 and 258 leave one, two and no bytes over, so the three rounds differ in
    // their padding as well.
    const std::string shifted = std::string(shift, 'x') + all;
    EXPECT_EQ(base64_encode(shifted), reference_base64(shifted));
  }
}

TEST(Base64Encode, EveryLengthAroundTheBlockSizesMatchesTheReference) {
  std::string bytes;
  // At the top of each round bytes holds exactly n bytes, since one is added at the end; the first
  // round encodes the empty input.
  for (std::size_t n = 0; n < 100; ++n) {
    SCOPED_TRACE(n);
    const std::string encoded = base64_encode(bytes);
    // The size computed ahead must include the padding: 4 characters for n = 1 and for n = 3, but
    // 8 for n = 4.
    EXPECT_EQ(encoded.size(), base64_encoded_size(n));
    EXPECT_EQ(encoded, reference_base64(bytes));
    // 37 is odd, so the byte values do not repeat within these 100 lengths, and a byte taken from
    // the wrong place shows up.
    bytes += static_cast<char>((n * 37 + 11) & 0xff);
  }
}

TEST(Base64Encode, WrittenToASinkInPiecesIsTheSameText) {
  // Around the piece size of the sink's space and its multiples.
  constexpr std::size_t kPiece = ByteSink::kMaxSpace / 4 * 3;
  std::string bytes;
  // kPiece is a multiple of three by its formula, and three bytes make four characters. So kPiece
  // - 1 leaves two bytes over, kPiece + 1 one and kPiece + 2 two, which puts the padding right
  // beside the end of a piece.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, kPiece - 1, kPiece, kPiece + 1, kPiece + 2,
                        2 * kPiece, 3 * kPiece + 2}) {
    SCOPED_TRACE(n);
    while (bytes.size() < n) bytes += static_cast<char>((bytes.size() * 37 + 11) & 0xff);
    // The buffer only grows from round to round, so the view is what limits the input to n bytes.
    const std::string_view some(bytes.data(), n);
    // The text already in the string must survive, which shows that the sink appends.
    std::string streamed = "data:";
    StringSink sink(streamed);
    base64_encode_to(some, sink);
    // Comparing inside EXPECT_TRUE means that a failure shows the size from the trace instead of
    // two very long strings.
    EXPECT_TRUE(streamed == "data:" + base64_encode(some));
    std::string uri;
    StringSink uri_sink(uri);
    write_data_uri("image/png", some, uri_sink);
    EXPECT_TRUE(uri == data_uri("image/png", some));
  }
}

// An empty member still gets the whole prefix. For the byte 0xff the first six ones are 63, '/',
// and the last two become 110000, which is 48 or 'w'.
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

// The true argument asks for a comment holding only a line break on each side of the element. The
// other attributes must come through unchanged.
TEST(InlineReference, ImgGetsTheDataUriBetweenTwoComments) {
  htmlz::HtmlzFiles files(testing::memory_htmlz({{"images/a.png", "foo"}}));
  FakeElement img("img", {{"class", "x"}, {"src", "images/a.png"}, {"alt", "A"}}, false);
  ASSERT_TRUE(inline_reference(img, "src", true, files));
  EXPECT_EQ(img.attributes,
            (FakeElement::Attributes{
                {"class", "x"}, {"src", "data:image/png;base64,Zm9v"}, {"alt", "A"}}));
  EXPECT_EQ(img.inserted_before, "<!--\n-->");
  EXPECT_EQ(img.inserted_after, "<!--\n-->");
  EXPECT_EQ(img.prepended, "");
  EXPECT_FALSE(img.removed);
  // Inlining a member takes its name off the unreferenced set.
  EXPECT_TRUE(files.unreferenced().empty());
  EXPECT_TRUE(files.missing().empty());
}

// With false no comment is inserted, and the caller says which attribute holds the name, here
// href.
TEST(InlineReference, ImageGetsTheDataUriWithoutComments) {
  htmlz::HtmlzFiles files(testing::memory_htmlz({{"cover.svg", "<svg/>"}}));
  FakeElement image("image", {{"width", "10"}, {"href", "cover.svg"}});
  ASSERT_TRUE(inline_reference(image, "href", false, files));
  EXPECT_EQ(
      image.attributes,
      (FakeElement::Attributes{{"width", "10"}, {"href", "data:image/svg+xml;base64,PHN2Zy8+"}}));
  EXPECT_EQ(image.inserted_before, "");
  EXPECT_EQ(image.inserted_after, "");
}

// An empty member counts as found: its URI simply ends after the comma, and the name is not
// treated as missing.
TEST(InlineReference, EmptyAndOneByteMembers) {
  htmlz::HtmlzFiles files(testing::memory_htmlz({{"empty.png", ""}, {"one.gif", "a"}}));
  FakeElement empty("img", {{"src", "empty.png"}}, false);
  ASSERT_TRUE(inline_reference(empty, "src", true, files));
  EXPECT_EQ(empty.get_attribute("src"), "data:image/png;base64,");
  FakeElement one("img", {{"src", "one.gif"}}, false);
  ASSERT_TRUE(inline_reference(one, "src", true, files));
  EXPECT_EQ(one.get_attribute("src"), "data:image/gif;base64,YQ==");
}

// Names are matched as exact strings, with no case folding, path clean-up or decoding. A name that
// is not found is no error: the call succeeds and leaves the element as it was.
TEST(InlineReference, NamesTheArchiveLacksAreKeptAndRecordedAsMissing) {
  struct Case {
    std::string_view name, src;
  };
  const Case cases[] = {
      {"other letter case", "Images/a.png"},
      {"dot segment", "./images/a.png"},
      {"percent escape", "images/a%20b.png"},
      {"fragment", "images/a.png#p1"},
      {"query", "images/a.png?v=1"},
      {"character reference", "images/a&amp;b.png"},
      {"data URI", "data:image/png;base64,Zm9v"},
      {"web address", "http://example.com/images/a.png"},
      // Not even looked at for a MIME type, since the name is absent.
      {"no extension", "images/photo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The archive holds the names that decoding "%20" or "&amp;" would give, so a lookup that
    // decoded them would find a member and fail the case.
    htmlz::HtmlzFiles files(testing::memory_htmlz(
        {{"images/a.png", "x"}, {"images/a b.png", "x"}, {"images/a&b.png", "x"}}));
    FakeElement img("img", {{"src", std::string(c.src)}}, false);
    ASSERT_TRUE(inline_reference(img, "src", true, files));
    EXPECT_EQ(img.attributes, (FakeElement::Attributes{{"src", std::string(c.src)}}));
    EXPECT_EQ(img.inserted_before, "");
    EXPECT_EQ(img.inserted_after, "");
    EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{std::string(c.src)});
    // All three members are still unreferenced, so no near match was counted.
    EXPECT_EQ(files.unreferenced().size(), 3u);
  }
}

TEST(InlineReference, ValuesThatAreNotUtf8AreDecodedWithReplacementCharacters) {
  struct Case {
    std::string_view name, src, member;
  };
  const Case cases[] = {
      {"lone byte names the member with U+FFFD", "\xff.png", "\xEF\xBF\xBD.png"},
      {"truncated sequence", "a\xC3.png", "a\xEF\xBF\xBD.png"},
      {"valid UTF-8 stays as it is", "caf\xC3\xA9.png", "caf\xC3\xA9.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    htmlz::HtmlzFiles files(testing::memory_htmlz({{std::string(c.member), "foo"}}));
    FakeElement img("img", {{"src", std::string(c.src)}}, false);
    ASSERT_TRUE(inline_reference(img, "src", true, files));
    EXPECT_EQ(img.get_attribute("src"), "data:image/png;base64,Zm9v");
    EXPECT_TRUE(files.unreferenced().empty());
  }
  // What the header lists as missing is text.
  htmlz::HtmlzFiles files(testing::memory_htmlz({}));
  FakeElement img("img", {{"src", "\x80gone\xfe.png"}}, false);
  // When the lookup finds nothing, the attribute keeps its original bytes; only the name recorded
  // as missing is the decoded text.
  ASSERT_TRUE(inline_reference(img, "src", true, files));
  EXPECT_EQ(img.get_attribute("src"), "\x80gone\xfe.png");
  EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{"\xEF\xBF\xBDgone\xEF\xBF\xBD.png"});
}

// Each round has a new element but shares the HtmlzFiles, whose set of missing names keeps one
// entry for the three misses.
TEST(InlineReference, RepeatedMissingNameIsRecordedOnce) {
  htmlz::HtmlzFiles files(testing::memory_htmlz({}));
  for (int i = 0; i < 3; ++i) {
    FakeElement img("img", {{"src", "gone.png"}}, false);
    ASSERT_TRUE(inline_reference(img, "src", true, files));
    EXPECT_EQ(img.get_attribute("src"), "gone.png");
  }
  EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{"gone.png"});
}

// The first reference already takes a.jpg off the unreferenced set; the second must still find the
// member and get the same bytes.
TEST(InlineReference, TwoElementsWithTheSameSrcAreBothInlined) {
  htmlz::HtmlzFiles files(testing::memory_htmlz({{"a.jpg", "foob"}, {"unused.css", ""}}));
  FakeElement first("img", {{"src", "a.jpg"}}, false);
  FakeElement second("img", {{"src", "a.jpg"}}, false);
  ASSERT_TRUE(inline_reference(first, "src", true, files));
  ASSERT_TRUE(inline_reference(second, "src", true, files));
  EXPECT_EQ(first.get_attribute("src"), "data:image/jpeg;base64,Zm9vYg==");
  EXPECT_EQ(second.get_attribute("src"), "data:image/jpeg;base64,Zm9vYg==");
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"unused.css"});
}

TEST(ImageInliner, MemberReferencedAgainAndAgainIsReadOnceGivenTheCounts) {
  // The archive's members hold the addresses of these counters, so they are declared before files
  // and outlive it.
  int a_reads = 0, b_reads = 0;
  htmlz::HtmlzFiles files(testing::memory_htmlz({{"a.jpg", "foob", std::nullopt, &a_reads},
                                                 {"b.png", "x", std::nullopt, &b_reads},
                                                 {"unused.css", ""}}));
  // The counts equal the references made by the loop, 100 for each member. The absent gone.png has
  // no entry and must still be recorded as missing.
  const ReferenceCounts counts = {{"a.jpg", 100}, {"b.png", 100}};
  ImageInliner inliner(files, &counts);
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    // Interleaved with another member and with a name the archive lacks.
    FakeElement img("img", {{"alt", "x"}, {"src", "a.jpg"}}, false);
    ASSERT_TRUE(inliner(img, "src", true));
    // The same result is expected in every round, although the archive is read for a.jpg only
    // once.
    EXPECT_EQ(img.attributes,
              (FakeElement::Attributes{{"alt", "x"}, {"src", "data:image/jpeg;base64,Zm9vYg=="}}));
    EXPECT_EQ(img.inserted_before, "<!--\n-->");
    EXPECT_EQ(img.inserted_after, "<!--\n-->");
    FakeElement image("image", {{"href", "b.png"}});
    ASSERT_TRUE(inliner(image, "href", false));
    EXPECT_EQ(image.attributes, (FakeElement::Attributes{{"href", "data:image/png;base64,eA=="}}));
    EXPECT_EQ(image.inserted_before, "");
    FakeElement gone("img", {{"src", "gone.png"}}, false);
    ASSERT_TRUE(inliner(gone, "src", true));
    EXPECT_EQ(gone.get_attribute("src"), "gone.png");
  }
  EXPECT_EQ(a_reads, 1);
  EXPECT_EQ(b_reads, 1);
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"unused.css"});
  EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{"gone.png"});
}

// A member that exists but has no known type is an error, unlike an absent name. The chain runs
// from the outer message, which names the file, to the one from the MIME lookup.
TEST(InlineReference, UnknownExtensionFailsWithTheMimeErrorBelow) {
  struct Case {
    std::string_view name, src;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"webp",
       "images/photo.webp",
       {"failed to determine mime type for file images/photo.webp",
        "no mimetype for extension webp"}},
      {"no extension",
       "images/photo",
       {"failed to determine mime type for file images/photo",
        "no extension for src=images/photo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    htmlz::HtmlzFiles files(testing::memory_htmlz({{std::string(c.src), "x"}}));
    FakeElement img("img", {{"src", std::string(c.src)}}, false);
    auto status = inline_reference(img, "src", true, files);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain(), c.want);
    // A failure leaves the element untouched, with neither a new attribute value nor a comment
    // beside it.
    EXPECT_EQ(img.get_attribute("src"), c.src);
    EXPECT_EQ(img.inserted_before, "");
    // The member was read before its name was looked at.
    EXPECT_TRUE(files.unreferenced().empty());
  }
}

TEST(InlineReference, ReadErrorIsPassedOnUnchanged) {
  htmlz::HtmlzFiles files(
      testing::memory_htmlz({{"a.png", "", "CRC-32 mismatch in member a.png"}}));
  FakeElement img("img", {{"src", "a.png"}}, false);
  auto status = inline_reference(img, "src", true, files);
  ASSERT_FALSE(status);
  // A single entry: the read error gets no outer message, unlike the MIME error.
  EXPECT_EQ(status.error().chain(), std::vector<std::string>{"CRC-32 mismatch in member a.png"});
  EXPECT_EQ(img.get_attribute("src"), "a.png");
  // A failed read does not count as a reference, whereas a successful read followed by a MIME
  // failure does.
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"a.png"});
}

// Attribute names are compared whole, so xlink:href does not stand in for href. Without the
// attribute there is no name to look up: the call succeeds and neither set changes.
TEST(InlineReference, ElementWithoutTheAttributeIsLeftAlone) {
  // An image that names its member only in xlink:href.
  htmlz::HtmlzFiles files(testing::memory_htmlz({{"a.png", "x"}}));
  FakeElement image("image", {{"xlink:href", "a.png"}});
  ASSERT_TRUE(inline_reference(image, "href", false, files));
  EXPECT_EQ(image.attributes, (FakeElement::Attributes{{"xlink:href", "a.png"}}));
  EXPECT_TRUE(files.missing().empty());
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"a.png"});
}

}  // namespace
}  // namespace tavrel::book
