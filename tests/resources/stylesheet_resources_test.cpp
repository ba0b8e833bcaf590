/*
 * Plans a stylesheet's url() references against the members of an HTMLZ and of the input book,
 * writes the stylesheet, and compares both the text and the side effects. The members come from
 * memory archives that can count reads, fail on demand or record discards. The plan comes first
 * and the writing follows with the same CSS; written() wraps that pair, and inlined() wraps
 * written() for cases that must succeed. Planning and writing share one HtmlzFiles, which
 * afterwards tells which names were missing and which members went unreferenced.
 */
#include "resources/stylesheet_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "datauri/data_uri.h"
#include "input/epub_package.h"
#include "input/member_encryption.h"
#include "support/memory_archive.h"
#include "support/sorted_names.h"

namespace tavrel::resources {
namespace {

using testing::MemoryArchive;
using testing::MemoryMember;
using testing::sorted;

input::InputBook book_of(std::vector<MemoryMember> members) {
  return input::InputBook(std::make_unique<MemoryArchive>(std::move(members)));
}

// The stylesheet as the head writes it, planned and written; or the error of
// the writing.
// The settings of --inline-stylesheet-resources.
constexpr ResourceSettings kWithFonts{.fonts = true};

// Makes a new budget per call, so nothing kept in one call can spare a read in the next. A failed
// write returns early with its error, before the budget is looked at.
Result<std::string> written(std::string_view css, archive::HtmlzFiles& files,
                            input::InputBook& book,
                            std::size_t budget_bytes = budget::MemberBudget::kDefaultBytes,
                            ResourceSettings settings = kWithFonts) {
  budget::MemberBudget budget(budget_bytes);
  StylesheetResources resources = StylesheetResources::plan(css, files, book, budget, settings);
  std::string out;
  StringSink sink(out);
  if (Status done = resources.write(css, sink); !done) return fail(std::move(done.error()));
  // Bytes kept between two uses must have been handed back by the end of the writing, even though
  // `resources` still exists here.
  EXPECT_EQ(budget.taken(), 0u);
  return out;
}

// An error fails the test but does not stop it: ASSERT_TRUE needs a function returning void, so
// this one expects and then hands back an empty string.
std::string inlined(std::string_view css, archive::HtmlzFiles& files, input::InputBook& book,
                    ResourceSettings settings = kWithFonts) {
  auto result = written(css, files, book, budget::MemberBudget::kDefaultBytes, settings);
  EXPECT_TRUE(result) << result.error().message();
  return result ? *result : std::string();
}

TEST(InlineStylesheetResources, MembersBecomeQuotedDataUrisWhereTheyStand) {
  auto files = testing::memory_htmlz(
      {{"images/b.png", "PNG"}, {"fonts/f.woff2", "WOFF"}, {"images/unused.gif", "GIF"}});
  input::InputBook none;
  // The second URL is looked up as fonts/f.woff2, without its leading ./ and its query ?v=1. Its
  // single quotes come out as double ones, and the format() after it is copied through.
  const std::string css =
      "ul {\n    list-style-image: url(images/b.png);\n}\n"
      "@font-face {\n    src: url('./fonts/f.woff2?v=1') format(\"woff2\");\n}\n";
  EXPECT_EQ(inlined(css, files, none),
            "ul {\n    list-style-image: url(\"" + datauri::data_uri("image/png", "PNG") +
                "\");\n}\n" + "@font-face {\n    src: url(\"" +
                datauri::data_uri("font/woff2", "WOFF") + "\") format(\"woff2\");\n}\n");
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"images/unused.gif"});
  EXPECT_TRUE(files.missing().empty());
}

TEST(InlineStylesheetResources, TheMembersItEmbedsAreNotDiscardedBeforeItReadsThem) {
  // The document's second pass discards each member at its last use there,
  // and its reads may come before the head (and this stylesheet) is written.
  auto archive = std::make_unique<MemoryArchive>(
      std::vector<MemoryMember>{{"images/b.png", "PNG"}, {"images/other.png", "O"}},
      /*discarding=*/true);
  // Taken before the move below. Moving the unique_ptr hands over ownership but leaves the archive
  // at its address, so this reference stays good while `files` lives.
  const MemoryArchive& members = *archive;
  archive::HtmlzFiles files(std::move(archive));
  input::InputBook none;
  budget::MemberBudget budget;
  const std::string css = "ul {\n    list-style-image: url(images/b.png);\n}\n";
  // plan() has to come before the two discards, for it is what makes `files` hold on to
  // images/b.png. The CSS does not name images/other.png, so that one is let go at once.
  StylesheetResources resources = StylesheetResources::plan(css, files, none, budget);
  files.discard("images/b.png");
  files.discard("images/other.png");
  EXPECT_EQ(members.discards(0), 0);
  EXPECT_EQ(members.discards(1), 1);
  std::string out;
  StringSink sink(out);
  ASSERT_TRUE(resources.write(css, sink));
  EXPECT_NE(out.find(datauri::data_uri("image/png", "PNG")), std::string::npos);
}

TEST(InlineStylesheetResources, AFragmentPointsIntoTheDataUriToo) {
  auto files = testing::memory_htmlz({{"icons.svg", "<svg/>"}});
  input::InputBook none;
  const std::string svg = datauri::data_uri("image/svg+xml", "<svg/>");
  // The CSS escapes in the second URL are undone first; then the quote, space, less-than sign and
  // backslash are written as %22, %20, %3C and %5C, so the fragment cannot break out of the quoted
  // URL. The query is dropped.
  EXPECT_EQ(inlined("x {\n    a: url(icons.svg#arrow) url(\"icons.svg?v=2#a\\\"b c<\\\\\")\n}\n",
                    files, none),
            "x {\n    a: url(\"" + svg + "#arrow\") url(\"" + svg + "#a%22b%20c%3C%5C\")\n}\n");
}

TEST(InlineStylesheetResources, WhatNamesNoMemberIsLeftAsWritten) {
  auto files = testing::memory_htmlz({{"a.png", "A"}});
  input::InputBook none;
  // A data URI, an absolute URL, a bare fragment and an empty URL are passed over, and url(a.png)
  // inside a string or a comment is plain text. So a.png stays unreferenced although it exists.
  const std::string css =
      "x {\n    a: url(data:image/png;base64,AAAA);\n    b: url(https://example.com/a.png);\n"
      "    c: url(#clip);\n    d: url(\"\");\n    e: \"url(a.png)\";\n    /* url(a.png) */\n}\n";
  EXPECT_EQ(inlined(css, files, none), css);
  EXPECT_TRUE(files.missing().empty());
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"a.png"});
}

TEST(InlineStylesheetResources, NamesFoundNowhereStayAndAreMissingOnceAsLookedUp) {
  auto files = testing::memory_htmlz({{"images/photo.webp", "W"}});
  input::InputBook book = book_of({{"OEBPS/other.ttf", "T"}});
  // This is an ordinary rule, so what cannot be embedded stays as written; a @font-face rule would
  // lose it. The first and third URLs decode to the same name with a space, which is listed once.
  const std::string css =
      "a {\n    src: url(OEBPS/fonts/Gone%20Font.ttf);\n    b: url(./OEBPS/fonts/Gone Font.ttf);\n"
      "    c: url(OEBPS/fonts/Gone%20Font.ttf);\n    d: url(../up.png);\n"
      "    e: url(images/photo.webp);\n    f: url(nowhere.eot);\n}\n";
  EXPECT_EQ(inlined(css, files, book), css);
  // The quoted form is a malformed unquoted URL: not a reference at all.
  EXPECT_EQ(sorted(files.missing()),
            (std::vector<std::string>{"../up.png", "OEBPS/fonts/Gone Font.ttf", "nowhere.eot"}));
  // A member of a type that cannot be embedded is not read.
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"images/photo.webp"});
}

TEST(InlineStylesheetResources, NamesTheHtmlzLacksComeFromTheInputBook) {
  int htmlz_reads = 0;
  int book_reads = 0;
  auto files = testing::memory_htmlz({{"images/b.png", "PNG", std::nullopt, &htmlz_reads}});
  // The book has its own images/b.png with different bytes, so a lookup that asked the book first
  // would show in the output. The error string on broken.otf makes reading it fail.
  input::InputBook book =
      book_of({{"images/b.png", "other", std::nullopt, nullptr},
               {"OEBPS/Fonts/Keeper Italic.ttf", "TTF", std::nullopt, &book_reads},
               {"OEBPS/Fonts/broken.otf", "", std::string("CRC mismatch")}});
  const std::string css =
      "@font-face {\n    src: url(OEBPS/Fonts/Keeper%20Italic.ttf);\n}\n"
      "@font-face {\n    src: url(OEBPS/Fonts/broken.otf);\n}\n"
      ".a {\n    background: url(images/b.png) url(OEBPS/Fonts/Keeper%20Italic.ttf);\n}\n"
      ".b {\n    background: url(images/b.png);\n}\n";
  const std::string ttf = "url(\"" + datauri::data_uri("font/ttf", "TTF") + "\")";
  const std::string png = "url(\"" + datauri::data_uri("image/png", "PNG") + "\")";
  // The unreadable font was the whole of its src, so that declaration goes and an empty rule is
  // left. The TTF is embedded in a background too, not just in @font-face.
  EXPECT_EQ(inlined(css, files, book), "@font-face {\n    src: " + ttf + ";\n}\n" +
                                           "@font-face {\n}\n" + ".a {\n    background: " + png +
                                           " " + ttf + ";\n}\n" + ".b {\n    background: " + png +
                                           ";\n}\n");
  // The HTMLZ member wins over the book's; each member is read and encoded once.
  EXPECT_EQ(htmlz_reads, 1);
  EXPECT_EQ(book_reads, 1);
  EXPECT_TRUE(files.unreferenced().empty());
  // The book's broken member is missing; the conversion goes on.
  EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{"OEBPS/Fonts/broken.otf"});
}

TEST(StylesheetResources, ByDefaultEmbedPicturesAndLetFontsAskForNothing) {
  int book_reads = 0;
  auto files = testing::memory_htmlz(
      {{"images/b.png", "PNG"}, {"fonts/in-htmlz.ttf", "TTF"}, {"images/unused.gif", "GIF"}});
  input::InputBook book = book_of({{"images/from-book.jpg", "JPG", std::nullopt, &book_reads},
                                   {"OEBPS/k.woff", "WOFF", std::nullopt, &book_reads}});
  // The src of the first and third rules is closed by the brace, without a semicolon, so removing
  // a source must cope with that ending as well.
  const std::string css =
      "@font-face {\n    font-family: K;\n    src: local(\"K Regular\"), url(fonts/in-htmlz.ttf) "
      "format(\"truetype\"), url(data:font/woff2;base64,AAAA) format(\"woff2\")\n}\n"
      "@font-face {\n    font-family: L;\n    src: url(OEBPS/k.woff);\n    font-weight: bold\n}\n"
      "@font-face {\n    src: url(https://example.com/m.woff), local(M)\n}\n"
      "ul {\n    list-style-image: url(images/b.png);\n}\n"
      ".drop {\n    background: url(images/from-book.jpg) no-repeat;\n}\n";
  // The empty settings leave fonts off. A font URL goes together with its format() and one comma,
  // even a remote one, while the data URI stays. L is left with no source, so its whole src goes,
  // but its family and weight remain.
  EXPECT_EQ(inlined(css, files, book, {}),
            "@font-face {\n    font-family: K;\n    src: local(\"K Regular\"), "
            "url(data:font/woff2;base64,AAAA) format(\"woff2\")\n}\n"
            "@font-face {\n    font-family: L;\n    font-weight: bold\n}\n"
            "@font-face {\n    src: local(M)\n}\n"
            "ul {\n    list-style-image: url(\"" +
                datauri::data_uri("image/png", "PNG") +
                "\");\n}\n"
                ".drop {\n    background: url(\"" +
                datauri::data_uri("image/jpeg", "JPG") + "\") no-repeat;\n}\n");
  // The HTMLZ's font is used by the stylesheet; the book's is never read.
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"images/unused.gif"});
  EXPECT_TRUE(files.missing().empty());
  EXPECT_EQ(book_reads, 1);
}

TEST(StylesheetResources, AFontThatCannotBeEmbeddedLeavesItsListWithItsComma) {
  auto files = testing::memory_htmlz({{"a.woff", "WOFF"}});
  input::InputBook none;
  const std::string woff = "url(\"" + datauri::data_uri("font/woff", "WOFF") + "\")";
  struct Case {
    std::string_view name;
    std::string src, want;
  };
  // Removal takes the separator along. In the first case the comma, the URL and its format() go
  // from the end; at the front two sources go and local(A) becomes the first; in the middle one of
  // the two commas remains.
  const Case cases[] = {
      {"at the end", "local(A), url(a.woff), url(gone.ttf) format('truetype')",
       "local(A), " + woff},
      {"at the front", "url(gone.ttf), url(gone.otf),local(A)", "local(A)"},
      {"in the middle", "url(a.woff) format(\"woff\"), url(gone.ttf), local(A)",
       woff + " format(\"woff\"), local(A)"},
      {"all of them", "url(gone.ttf),\n        url(../up.otf)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty want stands for a src with no source left: the declaration vanishes with its line.
    const std::string want =
        c.want.empty()
            ? "@font-face {\n    font-family: A;\n}\n"
            : "@font-face {\n    font-family: A;\n    src: " + std::string(c.want) + ";\n}\n";
    EXPECT_EQ(
        inlined("@font-face {\n    font-family: A;\n    src: " + std::string(c.src) + ";\n}\n",
                files, none),
        want);
  }
}

TEST(StylesheetResources, TheInputBooksObfuscatedFontsAreRevealedAndItsEncryptedOnesLeftOut) {
  const std::string font =
      "\x00\x01\x00\x00 a TrueType font, longer than nothing" + std::string(1100, 'x');
  // Adobe's obfuscation: the first 1024 bytes XORed with the UUID's 16.
  const std::string uuid = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
  std::string obfuscated = font;
  for (std::size_t i = 0; i < 1024; ++i) {
    // Two hex digits of the UUID make one key byte, and the 16 bytes repeat: i = 17 takes index 1,
    // the digits "1b", and so XORs with 27.
    const int key = std::stoi(uuid.substr(2 * (i % 16), 2), nullptr, 16);
    obfuscated[i] = static_cast<char>(static_cast<unsigned char>(obfuscated[i]) ^ key);
  }
  const std::string encryption =
      "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
      "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">"
      "<enc:EncryptedData><enc:EncryptionMethod Algorithm=\"http://ns.adobe.com/pdf/enc#RC\"/>"
      "<enc:CipherData><enc:CipherReference URI=\"OEBPS/a.ttf\"/></enc:CipherData>"
      "</enc:EncryptedData><enc:EncryptedData><enc:EncryptionMethod "
      "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/><enc:CipherData>"
      "<enc:CipherReference URI=\"OEBPS/drm.otf\"/></enc:CipherData></enc:EncryptedData>"
      "</encryption>";
  // The key is found through the package: container.xml names content.opf, whose unique-identifier
  // "u" points at the dc:identifier holding the UUID. Breaking that chain would leave a.ttf
  // without its key.
  input::InputBook book = book_of(
      {{"META-INF/container.xml",
        "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
        "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
        "</rootfiles></container>"},
       {"META-INF/encryption.xml", encryption},
       {"OEBPS/content.opf",
        "<package xmlns=\"http://www.idpf.org/2007/opf\" unique-identifier=\"u\"><metadata "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"u\">urn:uuid:" +
            uuid + "</dc:identifier></metadata></package>"},
       {"OEBPS/a.ttf", obfuscated},
       {"OEBPS/drm.otf", "ciphertext"}});
  auto package = input::read_epub_package(book);
  ASSERT_TRUE(package && *package);
  const input::MemberEncryption protection = input::MemberEncryption::read(book, **package);
  auto files = testing::memory_htmlz({});
  const std::string css =
      "@font-face {\n    src: url(OEBPS/a.ttf);\n}\n@font-face {\n    src: url(OEBPS/drm.otf), "
      "local(D);\n}\n.x {\n    font-family: a, d;\n    b: url(OEBPS/a.ttf);\n}\n";
  // With the budget spent, the font is read again, and revealed again.
  auto out = written(css, files, book, 0, {.fonts = true, .encryption = &protection});
  ASSERT_TRUE(out) << out.error().message();
  const std::string ttf = "url(\"" + datauri::data_uri("font/ttf", font) + "\")";
  EXPECT_EQ(*out, "@font-face {\n    src: " + ttf +
                      ";\n}\n@font-face {\n    src: local(D);\n}\n"
                      ".x {\n    font-family: a, d;\n    b: " +
                      ttf + ";\n}\n");
  // A font left out for its encryption does exist in the book, so it is not reported as missing;
  // left_out() names it with the reason instead.
  EXPECT_TRUE(files.missing().empty());
  budget::MemberBudget budget;
  const StylesheetResources planned = StylesheetResources::plan(
      css, files, book, budget, {.fonts = true, .encryption = &protection});
  EXPECT_EQ(planned.left_out(), std::vector<std::string>{"OEBPS/drm.otf: encrypted"});
}

TEST(InlineStylesheetResources, AnHtmlzReadErrorIsPassedOnUnchanged) {
  // Unlike the book's broken font above, which is just noted as missing, a member that the HTMLZ
  // holds but cannot deliver fails the writing.
  auto files = testing::memory_htmlz({{"a.png", "", std::string("CRC mismatch for a.png")}});
  input::InputBook none;
  auto result = written("x {\n    a: url(a.png)\n}\n", files, none);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "CRC mismatch for a.png");
}

TEST(InlineStylesheetResources, PastTheBudgetAMemberIsReadAgainForItsNextUrl) {
  // Members of 3 bytes, from the HTMLZ and from the book, named in turn.
  struct BudgetCase {
    std::string name;
    std::size_t budget;
    int want_htmlz_reads, want_book_reads;
  };
  // The stylesheet names a.png and f.ttf in turn, three times over. With 3 bytes, the font read
  // for the plan fills the budget and a.png is read at its 3 uses. With 0, the font is read once
  // for the plan and 3 times for the writing, which makes 4. The 6 that hold both are the members'
  // own bytes, not their longer data URIs.
  const BudgetCase cases[] = {
      {"room for both", 6, 1, 1},
      // The book's member is read when planned, and kept first.
      {"room for one", 3, 3, 1},
      {"no room", 0, 3, 4},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    int htmlz_reads = 0;
    int book_reads = 0;
    auto files = testing::memory_htmlz({{"a.png", "PNG", std::nullopt, &htmlz_reads}});
    input::InputBook book = book_of({{"f.ttf", "TTF", std::nullopt, &book_reads}});
    const std::string css = "x {\n    a: url(a.png) url(f.ttf);\n}\n";
    auto out = written(css + css + css, files, book, c.budget);
    ASSERT_TRUE(out) << out.error().message();
    const std::string once = "x {\n    a: url(\"" + datauri::data_uri("image/png", "PNG") +
                             "\") url(\"" + datauri::data_uri("font/ttf", "TTF") + "\");\n}\n";
    EXPECT_EQ(*out, once + once + once);
    EXPECT_EQ(htmlz_reads, c.want_htmlz_reads);
    EXPECT_EQ(book_reads, c.want_book_reads);
  }
}

TEST(InlineStylesheetResources, UrlsOfOneMemberInARowAreReadOnceWhateverTheBudget) {
  int reads = 0;
  auto files = testing::memory_htmlz({{"a.png", "PNG", std::nullopt, &reads}});
  input::InputBook none;
  // Three spellings of one member: neither the fragment nor the ./ makes it a different one, so a
  // single read serves the whole run.
  auto out = written("x {\n    a: url(a.png) url(a.png#x) url(./a.png);\n}\n", files, none, 0);
  ASSERT_TRUE(out) << out.error().message();
  const std::string png = datauri::data_uri("image/png", "PNG");
  EXPECT_EQ(*out,
            "x {\n    a: url(\"" + png + "\") url(\"" + png + "#x\") url(\"" + png + "\");\n}\n");
  EXPECT_EQ(reads, 1);
}

TEST(InlineStylesheetResources, TheTextAroundTheUrisCannotEndTheStyleElement) {
  auto files = testing::memory_htmlz({{"a.png", "PNG"}});
  input::InputBook none;
  // An HTML parser ends a style element at its closing tag in upper or lower case. In the string
  // and in the trailing text a backslash goes before the slash, which inside a CSS string still
  // reads as a plain slash. In the fragment the angle brackets become %3C and %3E.
  EXPECT_EQ(inlined("x {\n    content: \"</style>\";\n    a: url(a.png#</style>)</STYLE\n}\n",
                    files, none),
            "x {\n    content: \"<\\/style>\";\n    a: url(\"" +
                datauri::data_uri("image/png", "PNG") + "#%3C/style%3E\")<\\/STYLE\n}\n");
}

TEST(InlineStylesheetResources, WithoutResourcesTheStylesheetIsWrittenAsItIs) {
  // A default-made object has no plan, so url(a.png) is copied as it stands, but the closing tag
  // is still broken up.
  StylesheetResources none;
  std::string out;
  StringSink sink(out);
  ASSERT_TRUE(none.write("x {\n    a: url(a.png) </style>\n}\n", sink));
  EXPECT_EQ(out, "x {\n    a: url(a.png) <\\/style>\n}\n");
}

}  // namespace
}  // namespace tavrel::resources
