/*
 * Builds small EPUB books in memory, has a repair planned for them and, where one is needed, reads
 * back the copy that is written. opf() makes the package document, build_zip() the archive, and
 * book_of() puts it on disk, since InputBook opens a path. The plan test looks only at whether
 * plan_repair() asks for a repair; the Repair tests go through repaired(), which plans, writes,
 * closes and reopens the copy in that order. Two kinds of repair are covered: an image or SVG in
 * the spine gets an XHTML page around it, and an entry name that does not read as the package
 * gives it is stored anew as UTF-8.
 */
#include "input/calibre_repair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/package_xml.h"
#include "platform/files.h"
#include "support/container_xml.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace tavrel::input {
namespace {

using tavrel::testing::build_zip;
using tavrel::testing::ScratchDir;
using tavrel::testing::ZipMember;

const std::string kContainer = tavrel::testing::container_xml("OEBPS/content.opf");

// A package document with `items` ("id href media-type" each) and `spine`.
std::string opf(const std::vector<std::array<std::string, 3>>& items,
                const std::vector<std::string>& spine) {
  // The values are spliced in without escaping, so ids, hrefs and types must already be fit for an
  // XML attribute. An href may be percent-encoded or plain UTF-8; it reaches the package exactly
  // as given.
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
      "version=\"3.0\"><metadata/><manifest>";
  for (const auto& [id, href, type] : items)
    text += "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"/>";
  text += "</manifest><spine>";
  for (const std::string& idref : spine) text += "<itemref idref=\"" + idref + "\"/>";
  return text + "</spine></package>";
}

// A spine of one text page, one image and one SVG, so pages 2 and 3 need a wrapper and page 1 does
// not. The hrefs are relative to the package's folder: images/p2.jpg is the entry
// OEBPS/images/p2.jpg.
const std::string kText = opf({{"c1", "c1.xhtml", "application/xhtml+xml"},
                               {"p2", "images/p2.jpg", "image/jpeg"},
                               {"s3", "s3.svg", "image/svg+xml"}},
                              {"c1", "p2", "s3"});

// The book of `members`, written to a file in `dir` and opened.
InputBook book_of(const ScratchDir& dir, const std::vector<ZipMember>& members) {
  // The file name is fixed, so a second book in the same directory would take the place of the
  // first; each caller brings a ScratchDir of its own.
  auto book = InputBook::open(dir.write("book.epub", build_zip(members)));
  EXPECT_TRUE(book) << book.error().message();
  return std::move(*book);
}

// The map holds one content for each name, so of two entries with the same name the later one
// stays, while the vector keeps both.
struct Repaired {
  std::vector<std::string> repairs;
  std::map<std::string, std::string> members;  // by the names Calibre reads
  std::vector<std::string> names;              // in the copy's order
};

// The copy of `members` that the repair writes, read back; nothing when the
// book needs none.
std::optional<Repaired> repaired(const std::vector<ZipMember>& members) {
  // Declared first and so destroyed last, after the book and the copy that are opened from paths
  // inside it.
  ScratchDir dir;
  InputBook book = book_of(dir, members);
  auto plan = plan_repair(book);
  EXPECT_TRUE(plan) << plan.error().message();
  // Two layers: the outer one is empty when planning failed, the inner one when the book needs no
  // repair. Both give nothing here, but a failure has already been recorded by the check above, so
  // a test that expects nothing cannot pass on an error.
  if (!plan || !*plan) return std::nullopt;
  const std::filesystem::path copy_path = dir.path() / "copy.epub";
  {
    auto out = platform::OutputFile::create_or_truncate(copy_path);
    EXPECT_TRUE(out);
    // The plan is applied to the archive of the book it was made from, so the book has to stay
    // open until the copy is written.
    const Status written = write_repair(**plan, *book.zip_archive(), *out);
    EXPECT_TRUE(written) << written.error().message();
    // Closed before the copy is opened for reading, and checked, because an error in writing may
    // show only at the close.
    EXPECT_TRUE(out->close());
  }
  auto file = platform::InputFile::open(copy_path);
  EXPECT_TRUE(file);
  auto copy = zip::ZipArchive::open(std::make_shared<const platform::InputFile>(std::move(*file)));
  EXPECT_TRUE(copy) << copy.error().message();
  if (!copy) return std::nullopt;
  // The repairs are the plan's own descriptions, not something read from the copy; the contents
  // below are what shows that they were carried out.
  Repaired out{.repairs = (*plan)->repairs, .members = {}, .names = {}};
  for (std::size_t i = 0; i < (*copy)->names().size(); ++i) {
    auto content = (*copy)->read(i);
    EXPECT_TRUE(content) << content.error().message();
    // An entry that cannot be read is kept as an empty string, so that the other entries can still
    // be compared; the check above has already failed the test.
    out.members[(*copy)->stored_name(i).strict] = content ? *content : "";
    out.names.push_back((*copy)->stored_name(i).strict);
  }
  return out;
}

TEST(PlanRepair, AnImageOrSvgPageOrANameCalibreReadsOtherwise) {
  struct Case {
    std::string_view name;
    std::vector<ZipMember> members;
    bool want;
  };
  // The image is in the manifest but not in the spine. It is no page of its own, so it calls for
  // no wrapper.
  const std::string text_only = opf(
      {{"c1", "c1.xhtml", "application/xhtml+xml"}, {"i", "images/p2.jpg", "image/jpeg"}}, {"c1"});
  // The href is the percent-encoded UTF-8 of 第一.xhtml, the name that the entries in the cases
  // below carry as plain bytes.
  const std::string japanese =
      opf({{"章一", "%E7%AC%AC%E4%B8%80.xhtml", "application/xhtml+xml"}}, {"章一"});
  // Several cases come in pairs that differ in one thing. The two books with the entry 第一.xhtml
  // hold the same bytes and differ only in the UTF-8 flag, which decides whether a repair is
  // needed. Where a book has two packages, text_only comes first and kText second: want is true
  // only if the second one is read, as text_only alone gives false.
  const Case cases[] = {
      {"pages of text, an image beside them",
       {{.name = "META-INF/container.xml", .content = kContainer},
        {.name = "OEBPS/content.opf", .content = text_only},
        {.name = "OEBPS/c1.xhtml", .content = "x"},
        {.name = "OEBPS/images/p2.jpg", .content = "x"}},
       false},
      {"an image page and an svg page",
       {{.name = "META-INF/container.xml", .content = kContainer},
        {.name = "OEBPS/content.opf", .content = kText}},
       true},
      {"a japanese name found as calibre reads it",
       {{.name = "META-INF/container.xml", .content = kContainer},
        {.name = "OEBPS/content.opf", .content = japanese},
        {.name = "OEBPS/第一.xhtml", .content = "x", .utf8_name = true}},
       false},
      {"a japanese name calibre does not find",
       {{.name = "META-INF/container.xml", .content = kContainer},
        {.name = "OEBPS/content.opf", .content = japanese},
        {.name = "OEBPS/第一.xhtml", .content = "x"}},
       true},
      {"a japanese name that is nowhere",
       {{.name = "META-INF/container.xml", .content = kContainer},
        {.name = "OEBPS/content.opf", .content = japanese}},
       false},
      {"an ascii file that is missing",
       {{.name = "META-INF/container.xml", .content = kContainer},
        {.name = "OEBPS/content.opf", .content = text_only}},
       false},
      {"the package after a rootfile of another kind, as Calibre finds it",
       {{.name = "META-INF/container.xml",
         .content = "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
                    "<rootfiles><rootfile full-path=\"OEBPS/fixed.opf\" media-type=\"text/xml\"/>"
                    "<rootfile full-path=\"OEBPS/content.opf\" "
                    "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
        {.name = "OEBPS/fixed.opf", .content = text_only},
        {.name = "OEBPS/content.opf", .content = kText}},
       true},
      {"the last of two packages of one name, as Calibre reads it",
       {{.name = "META-INF/container.xml", .content = kContainer},
        {.name = "OEBPS/content.opf", .content = text_only},
        {.name = "OEBPS/content.opf", .content = kText}},
       true},
      {"no container, a package beside it",
       {{.name = "OEBPS/content.opf", .content = kText}},
       true},
      {"no container and no package", {{.name = "OEBPS/c1.xhtml", .content = "x"}}, false},
      {"a package that is no XML",
       {{.name = "META-INF/container.xml", .content = kContainer},
        {.name = "OEBPS/content.opf", .content = "<package"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    InputBook book = book_of(dir, c.members);
    auto plan = plan_repair(book);
    // No case is an error, not even a package that is no XML or a book without a container: those
    // must yield an empty plan, which is why this is asserted before the value is looked at.
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(plan->has_value(), c.want);
  }
}

// The number in a wrapper's name is the item's place in the spine, counted from 1: c1 is page 1,
// so p2 becomes tavrel-page-2 and s3 tavrel-page-3. Each wrapper lies in the folder of what it
// shows, so its src is the bare file name, p2.jpg and not images/p2.jpg. The SVG here has no
// namespace and is therefore shown through an img, like the JPEG.
TEST(Repair, WrapsEachImageAndSvgPageInAPageThatShowsIt) {
  const auto copy = repaired({
      {.name = "mimetype", .content = "application/epub+zip"},
      {.name = "META-INF/container.xml", .content = kContainer, .method = 8},
      {.name = "OEBPS/content.opf", .content = kText, .method = 8},
      {.name = "OEBPS/c1.xhtml", .content = "<html/>"},
      {.name = "OEBPS/images/p2.jpg", .content = "JPEG"},
      {.name = "OEBPS/s3.svg", .content = "<svg/>"},
  });
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->repairs, (std::vector<std::string>{
                               "page 2, the image/jpeg OEBPS/images/p2.jpg, wrapped in the page "
                               "OEBPS/images/tavrel-page-2.xhtml",
                               "page 3, the image/svg+xml OEBPS/s3.svg, wrapped in the page "
                               "OEBPS/tavrel-page-3.xhtml",
                           }));
  // A copy that is not const, because operator[] may insert. A name that is missing reads as an
  // empty string and fails its own comparison, and the rest are still checked.
  auto members = copy->members;
  EXPECT_EQ(members["mimetype"], "application/epub+zip");
  EXPECT_EQ(members["OEBPS/images/p2.jpg"], "JPEG");
  EXPECT_NE(members["OEBPS/images/tavrel-page-2.xhtml"].find(
                "<div class=\"tavrel-page\"><img src=\"p2.jpg\" alt=\"Page 2\"/></div>"),
            std::string::npos);
  EXPECT_NE(members["OEBPS/tavrel-page-3.xhtml"].find("<img src=\"s3.svg\" alt=\"Page 3\"/>"),
            std::string::npos);
  auto package = PackageXml::parse(members["OEBPS/content.opf"]);
  ASSERT_TRUE(package);
  // The wrappers take the places of the image and the SVG in the spine, so the reading order stays
  // the same.
  EXPECT_EQ(package->spine(), (std::vector<std::string>{"c1", "tavrel-page-2", "tavrel-page-3"}));
  const auto manifest = package->manifest();
  // The three items of kText stay in the manifest, as the wrappers still refer to them, and the
  // two new ones follow at 3 and 4. The size is asserted because those indexes are read next.
  ASSERT_EQ(manifest.size(), 5u);
  EXPECT_EQ(manifest[3].href, "images/tavrel-page-2.xhtml");
  EXPECT_EQ(manifest[3].media_type, "application/xhtml+xml");
  EXPECT_EQ(manifest[4].id, "tavrel-page-3");
}

// An SVG whose root is in the SVG namespace goes into the page as markup; otherwise the page only
// refers to the file by an img. The page lies beside the SVG, so relative links such as
// ../img/crane1.jpg hold without being rewritten.
TEST(Repair, PutsTheMarkupOfAnSvgPageInItsPageSoThatItsPicturesAreRead) {
  const std::string svg_ns = "xmlns=\"http://www.w3.org/2000/svg\"";
  const std::string xlink_ns = "xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  struct Case {
    std::string_view name;
    std::optional<std::string> svg;  // none: not in the book
    std::string want_repair;
    std::string want_in_page;
  };
  const std::string put =
      "page 1, the image/svg+xml OEBPS/pages/s1.svg, its markup put in the "
      "page OEBPS/pages/tavrel-page-1.xhtml";
  const std::string wrapped =
      "page 1, the image/svg+xml OEBPS/pages/s1.svg, wrapped in the page "
      "OEBPS/pages/tavrel-page-1.xhtml";
  // In the first case the XML declaration, the doctype and the comment are gone from the page, as
  // they cannot stand or are not needed inside its body. The title's white space is collapsed for
  // the page title and the aria-label, but left alone in the SVG's own title element. In the
  // second, role="presentation" gives way to role="img", and the label falls back to the page
  // number. In the third, the title is escaped again when written, its quotes included.
  const Case cases[] = {
      {"its own title names it",
       "<?xml version=\"1.0\"?><!DOCTYPE svg><svg " + svg_ns + " " + xlink_ns +
           " viewBox=\"0 0 6 8\"><title>\n  The  crane\n</title><!-- c -->"
           "<image xlink:href=\"../img/crane1.jpg\" width=\"6\"/><image href=\"c2.jpg\"/></svg>",
       put,
       "<title>The crane</title>\n"
       "<style type=\"text/css\">div.tavrel-page { text-align: center; margin: 0; } "
       "div.tavrel-page svg { max-width: 100%; max-height: 100vh; }</style></head>\n"
       "<body><div class=\"tavrel-page\"><svg " +
           svg_ns + " " + xlink_ns +
           " viewBox=\"0 0 6 8\" role=\"img\" aria-label=\"The crane\"><title>\n  The  crane\n"
           "</title><image xlink:href=\"../img/crane1.jpg\" width=\"6\"/><image href=\"c2.jpg\"/>"
           "</svg></div></body></html>\n"},
      {"without a title, its number",
       "<svg " + svg_ns + " role=\"presentation\"><rect width=\"1\"/></svg>", put,
       "<title>Page 1</title>\n<style type=\"text/css\">div.tavrel-page { text-align: center; "
       "margin: 0; } div.tavrel-page svg { max-width: 100%; max-height: 100vh; }</style></head>\n"
       "<body><div class=\"tavrel-page\"><svg " +
           svg_ns +
           " role=\"img\" aria-label=\"Page 1\"><rect width=\"1\"/></svg></div></body></html>\n"},
      {"a title with markup in it",
       "<svg " + svg_ns + "><title>A &lt;b&gt; &amp; \"c\"</title></svg>", put,
       "<title>A &lt;b&gt; &amp; &quot;c&quot;</title>"},
      {"an svg element of no namespace is shown as an image", "<svg/>", wrapped,
       "<img src=\"s1.svg\" alt=\"Page 1\"/>"},
      {"what is no XML is shown as an image", "<svg " + svg_ns + "><g></svg>", wrapped,
       "<img src=\"s1.svg\" alt=\"Page 1\"/>"},
      {"a page that is not there is shown as an image", std::nullopt, wrapped,
       "<img src=\"s1.svg\" alt=\"Page 1\"/>"},
  };
  const std::string package = opf({{"s1", "pages/s1.svg", "image/svg+xml"}}, {"s1"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZipMember> members = {{.name = "META-INF/container.xml", .content = kContainer},
                                      {.name = "OEBPS/content.opf", .content = package}};
    // Without an svg the manifest and spine still name the page but the archive lacks it; the
    // repair must then fall back to the img instead of failing.
    if (c.svg) members.push_back({.name = "OEBPS/pages/s1.svg", .content = *c.svg, .method = 8});
    const auto copy = repaired(members);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->repairs, std::vector<std::string>{c.want_repair});
    // The map is const here, so at() is used; it throws if the page was not written under this
    // name.
    const std::string page = copy->members.at("OEBPS/pages/tavrel-page-1.xhtml");
    EXPECT_NE(page.find(c.want_in_page), std::string::npos) << page;
  }
}

// Each entry fails to match in a different way. The third has its flag set and is valid UTF-8, but
// spells the name in decomposed characters, so a comparison of bytes with the composed name in the
// package fails. The name stored in the copy is the package's spelling, with percent-encoding
// undone: the second href becomes OEBPS/第二章.xhtml.
TEST(Repair, StoresEachNameAsThePackageNamesIt) {
  const std::string japanese =
      opf({{"章一", "第一章.xhtml", "application/xhtml+xml"},
           {"章二", "%E7%AC%AC%E4%BA%8C%E7%AB%A0.xhtml", "application/xhtml+xml"},
           {"章三", "ガイド.xhtml", "application/xhtml+xml"}},
          {"章一", "章二", "章三"});
  const auto copy = repaired({
      {.name = "META-INF/container.xml", .content = kContainer},
      {.name = "OEBPS/content.opf", .content = japanese},
      // UTF-8 without the flag; Shift_JIS; and decomposed, with the flag.
      {.name = "OEBPS/第一章.xhtml", .content = "1"},
      {.name = "OEBPS/\x91\xE6\x93\xF1\x8F\xCD.xhtml", .content = "2"},
      {.name = "OEBPS/\xE3\x82\xAB\xE3\x82\x99\xE3\x82\xA4\xE3\x83\x88\xE3\x82\x99.xhtml",
       .content = "3",
       .utf8_name = true},
  });
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->repairs,
            (std::vector<std::string>{
                "the file name OEBPS/第一章.xhtml stored as UTF-8, so that Calibre reads it",
                "the file name OEBPS/第二章.xhtml stored as UTF-8, so that Calibre reads it",
                "the file name OEBPS/ガイド.xhtml stored as UTF-8, so that Calibre reads it",
            }));
  auto members = copy->members;
  EXPECT_EQ(members["OEBPS/第一章.xhtml"], "1");
  EXPECT_EQ(members["OEBPS/第二章.xhtml"], "2");
  EXPECT_EQ(members["OEBPS/ガイド.xhtml"], "3");
  // The package is left as it was.
  EXPECT_EQ(members["OEBPS/content.opf"], japanese);
}

// A name in each legacy code page, stored without the UTF-8 flag, is found
// by the name the package gives it.
TEST(Repair, ReadsNamesInEachLegacyCodePage) {
  struct Case {
    std::string_view code_page, name, raw;
  };
  // All of these go into one archive, so the code page has to be found for each name and cannot be
  // settled once for the whole book.
  const Case cases[] = {
      {"Shift_JIS", "第二章", "\x91\xE6\x93\xF1\x8F\xCD"},
      {"EUC-JP", "目次", "\xCC\xDC\xBC\xA1"},
      {"GBK", "目录", "\xC4\xBF\xC2\xBC"},
      {"Big5", "目錄", "\xA5\xD8\xBF\xFD"},
      {"EUC-KR", "목차", "\xB8\xF1\xC2\xF7"},
  };
  std::vector<std::array<std::string, 3>> items;
  std::vector<std::string> spine;
  std::vector<ZipMember> members = {{.name = "META-INF/container.xml", .content = kContainer}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = "c" + std::to_string(i);
    items.push_back({id, std::string(cases[i].name) + ".xhtml", "application/xhtml+xml"});
    spine.push_back(id);
    // The content is the name of the code page, so an entry matched to the wrong manifest item
    // shows up as a wrong content below.
    members.push_back({.name = "OEBPS/" + std::string(cases[i].raw) + ".xhtml",
                       .content = std::string(cases[i].code_page)});
  }
  // Added only now because the package needs the items and spine that the loop fills; it goes in
  // right after the container.
  members.insert(members.begin() + 1, {.name = "OEBPS/content.opf", .content = opf(items, spine)});
  const auto copy = repaired(members);
  ASSERT_TRUE(copy);
  auto stored = copy->members;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    EXPECT_EQ(stored["OEBPS/" + std::string(c.name) + ".xhtml"], c.code_page);
  }
  EXPECT_EQ(copy->repairs.size(), std::size(cases));
}

// decode_name() has three outcomes: the text, an empty value when the bytes are no text in that
// code page, and an error when the converter cannot be opened. The first loop opens each encoding
// of the list, so a converter missing from the ICU data in use fails here by name.
TEST(DecodeName, ReadsEachCodePageAndFailsWithoutItsConverter) {
  for (const char* encoding : kLegacyEncodings) {
    SCOPED_TRACE(encoding);
    auto ascii = decode_name("page.xhtml", encoding);
    ASSERT_TRUE(ascii) << ascii.error().message();
    EXPECT_EQ(*ascii, "page.xhtml");
  }
  auto japanese = decode_name("\x91\xE6\x93\xF1\x8F\xCD", "windows-31j");
  ASSERT_TRUE(japanese);
  EXPECT_EQ(*japanese, "第二章");
  // Bytes that are no text in the code page: nothing.
  auto cut = decode_name("\x91", "windows-31j");
  // The call succeeds and its value is empty: 0x91 is the first half of a two-byte character, 第 in
  // the name above, and its second half is absent.
  ASSERT_TRUE(cut);
  EXPECT_FALSE(*cut);
  // A converter that ICU cannot open is an error, not a name passed over.
  auto missing = decode_name("x", "x-no-such-code-page");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "cannot read file names in x-no-such-code-page: ICU has no converter for it "
            "(U_FILE_ACCESS_ERROR)");
}

TEST(Repair, NothingWhenTheMissingFilesAreNowhere) {
  const auto copy = repaired({
      {.name = "META-INF/container.xml", .content = kContainer},
      {.name = "OEBPS/content.opf",
       .content = opf({{"c", "第一章.xhtml", "application/xhtml+xml"}}, {"c"})},
  });
  // With no entry to take the name from there is nothing to store anew, so the missing file leads
  // neither to a copy nor to an error.
  EXPECT_FALSE(copy);
}

}  // namespace
}  // namespace tavrel::input
