/*
 * Runs a book's HTML page through the two rewriting passes and checks the exact bytes written, the
 * archive names reported as missing or unreferenced, and the errors. plan_index_rewrite goes over
 * the input first and yields a plan; the output is then written from the same input and that plan,
 * by write calls made here or inside rewrite_index_html. The archive object carries state, because
 * reading or embedding a member changes what it reports, so a pass whose sets are checked gets a
 * fresh one. Most tables of cases go through run_cases, which checks the sets after the first pass
 * alone and again after the whole rewrite. Further tests count member reads and discards, and
 * spoil input that a pass has let go of.
 */
#include "rewrite/index_rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_archive.h"
#include "support/rewrite_in_memory.h"
#include "support/sorted_names.h"

namespace tavrel::rewrite {
namespace {

using testing::MemoryMember;
using testing::rewrite_index_html;
using testing::sorted;

// Without a cover this anchor comes straight after a body start tag; with one it follows the cover
// image. An input with two body start tags therefore expects it twice, and an input with none
// expects it nowhere.
constexpr std::string_view kAnchor = "<a id=\"tavrel-skip-cover\"></a>";

// Builds the text expected after a body start tag when the book has a cover. Outputs are compared
// byte for byte, so the three line breaks here are part of the contract. The one-byte cover "f"
// encodes to Zg==, with two padding signs.
std::string cover(std::string_view data_uri) {
  return "\n<img class=\"tavrel-cover\" alt=\"Book cover\" src=\"" + std::string(data_uri) +
         "\" />\n" + std::string(kAnchor) + "\n";
}

// One row of a table for run_cases. The optional fields and the sets have defaults so that a row
// with designated initialisers can leave out the cover and the missing names, while positional
// rows must spell out each field up to the last one they set.
struct Case {
  std::string name;
  std::string input;
  std::optional<std::string> cover_href = {};
  std::optional<std::string> cover_bytes = {};
  std::string want;
  std::vector<std::string> want_missing = {};
  // May be in any order, as expect_sets sorts a copy of it before comparing.
  std::vector<std::string> want_unreferenced = {};
};

// Makes the archive that the table cases share. The three images and the font have fixed contents,
// so the expected data URIs can be written out: "foo" becomes Zm9v and the cover's "f" becomes
// Zg==. A new archive is needed for each pass, because the sets of missing and unreferenced names
// build up inside it.
archive::HtmlzFiles case_files(const Case& c) {
  auto files = testing::memory_htmlz({
      {"images/a.png", "foo"},
      {"images/a b.png", "foo"},
      {"cover.jpeg", "f"},
      {"fonts/f.ttf", "x"},
  });
  // The driver has read the cover before the rewrite.
  if (c.cover_href) (void)files.read_file(*c.cover_href);
  return files;
}

// Compares the archive's two sets as left by the pass that has just run. Both are sorted first, so
// the order in which the archive hands them out does not matter.
void expect_sets(const archive::HtmlzFiles& files, const Case& c) {
  EXPECT_EQ(sorted(files.missing()), c.want_missing);
  std::vector<std::string> want_unreferenced = c.want_unreferenced;
  std::sort(want_unreferenced.begin(), want_unreferenced.end());
  EXPECT_EQ(sorted(files.unreferenced()), want_unreferenced);
}

// Runs each case twice on separate archives: the first pass alone, then the whole rewrite. The
// sets must come out the same both times, so a rule that marks a member as used while writing, but
// not while planning, fails under the "first pass" trace. The output can be checked in the second
// run only.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The header is built from the first pass alone.
      SCOPED_TRACE("first pass");
      auto files = case_files(c);
      auto plan = plan_index_rewrite(c.input, files, {c.cover_href, c.cover_bytes}, false);
      // An error's chain runs from the outermost message to the root cause, so its last entry is
      // the one that tells what went wrong. The assertion leaves run_cases altogether, and the
      // cases after a failed one do not run.
      ASSERT_TRUE(plan) << plan.error().chain().back();
      expect_sets(files, c);
    }
    auto files = case_files(c);
    auto out = rewrite_index_html(c.input, files, c.cover_href, c.cover_bytes);
    ASSERT_TRUE(out) << out.error().chain().back();
    EXPECT_EQ(*out, c.want);
    expect_sets(files, c);
  }
}

// The cover stays out of the unreferenced names even where the book never shows it, since
// case_files has read it. In the last case the cover's type is unknown but nothing fails: without
// a body start tag the cover is not placed and its type is not looked up. Its name is listed as
// missing because the archive has no such member to read.
TEST(RewriteIndexHtml, BodyGetsTheSkipAnchorOrTheCover) {
  const std::string kHead = "<html><head><title>T</title></head>";
  run_cases({
      {"no cover",
       kHead + "<body class=\"calibre\">\n<p>Text</p>\n</body></html>",
       std::nullopt,
       std::nullopt,
       kHead + "<body class=\"calibre\">" + std::string(kAnchor) + "\n<p>Text</p>\n</body></html>",
       {},
       {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
      {"jpeg cover",
       kHead + "<body><p>Text</p></body></html>",
       "cover.jpeg",
       "f",
       kHead + "<body>" + cover("data:image/jpeg;base64,Zg==") + "<p>Text</p></body></html>",
       {},
       {"images/a.png", "images/a b.png", "fonts/f.ttf"}},
      {"cover also shown by the book",
       kHead + "<body><img src=\"cover.jpeg\"></body></html>",
       "cover.jpeg",
       "f",
       kHead + "<body>" + cover("data:image/jpeg;base64,Zg==") +
           "<!--\n--><img src=\"data:image/jpeg;base64,Zg==\"><!--\n--></body></html>",
       {},
       {"images/a.png", "images/a b.png", "fonts/f.ttf"}},
      {"two bodies",
       "<html><head></head><body>a</body><body>b</body></html>",
       std::nullopt,
       std::nullopt,
       "<html><head></head><body>" + std::string(kAnchor) + "a</body><body>" +
           std::string(kAnchor) + "b</body></html>",
       {},
       {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
      {"no body, bad cover type",
       "<html><head></head><p>no body</p></html>",
       "images/a.webp",
       "x",
       "<html><head></head><p>no body</p></html>",
       {"images/a.webp"},
       {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
  });
}

// An embedded img is wrapped in a pair of comments that hold a line break, while an svg image is
// not. The rest of the tag keeps its bytes, including letter case and line breaks, but the new
// value is always in double quotes, whatever the old one had. An image with xlink:href alone is
// left as written and does not count as a reference.
TEST(RewriteIndexHtml, ImagesBecomeDataUris) {
  const std::string kStart = "<html><head></head><body>";
  const std::string kStartOut = kStart + std::string(kAnchor);
  // What is left unreferenced when images/a.png is the one member shown, as in most cases here.
  const std::vector<std::string> kUnusedButA = {"images/a b.png", "cover.jpeg", "fonts/f.ttf"};
  run_cases({
      {"img between comments, other attributes kept",
       kStart + "<p><img class=\"x\" src=\"images/a.png\" alt=\"A\"/></p></body></html>",
       std::nullopt,
       std::nullopt,
       kStartOut + "<p><!--\n--><img class=\"x\" src=\"data:image/png;base64,Zm9v\" "
                   "alt=\"A\"/><!--\n--></p>"
                   "</body></html>",
       {},
       kUnusedButA},
      {"two img with the same src",
       kStart + "<img src=\"images/a.png\"><img src=\"images/a.png\"></body></html>",
       std::nullopt,
       std::nullopt,
       kStartOut + "<!--\n--><img src=\"data:image/png;base64,Zm9v\"><!--\n-->" +
           "<!--\n--><img src=\"data:image/png;base64,Zm9v\"><!--\n--></body></html>",
       {},
       kUnusedButA},
      {"svg image without comments",
       kStart + "<svg><image width=\"2\" href=\"images/a.png\"/></svg></body></html>",
       std::nullopt,
       std::nullopt,
       kStartOut +
           "<svg><image width=\"2\" href=\"data:image/png;base64,Zm9v\"/></svg></body></html>",
       {},
       kUnusedButA},
      {"upper-case tag and attribute, unquoted value",
       kStart + "<IMG SRC=images/a.png ALT=x></body></html>",
       std::nullopt,
       std::nullopt,
       kStartOut + "<!--\n--><IMG SRC=\"data:image/png;base64,Zm9v\" ALT=x><!--\n--></body></html>",
       {},
       kUnusedButA},
      {"single-quoted value among line breaks",
       kStart + "\r\n<img\r\n  src='images/a b.png'\r\n  alt=\"\" />\r\n</body></html>",
       std::nullopt,
       std::nullopt,
       kStartOut +
           "\r\n<!--\n--><img\r\n  src=\"data:image/png;base64,Zm9v\"\r\n  alt=\"\" /><!--\n-->\r\n"
           "</body></html>",
       {},
       {"images/a.png", "cover.jpeg", "fonts/f.ttf"}},
      {"xlink:href only",
       kStart + "<svg><image xlink:href=\"images/a.png\"/></svg></body></html>",
       std::nullopt,
       std::nullopt,
       kStartOut + "<svg><image xlink:href=\"images/a.png\"/></svg></body></html>",
       {},
       {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
      {"names the archive lacks",
       kStart +
           "<img src=\"Images/a.png\"><img src=\"./images/a.png\"><img src=\"images/a%20b.png\">"
           "<img src=\"images/a.png#p1\"><img src=\"http://example.com/a.png\">"
           "<img src=\"Images/a.png\"></body></html>",
       std::nullopt,
       std::nullopt,
       kStartOut +
           "<img src=\"Images/a.png\"><img src=\"./images/a.png\"><img src=\"images/a%20b.png\">"
           "<img src=\"images/a.png#p1\"><img src=\"http://example.com/a.png\">"
           "<img src=\"Images/a.png\"></body></html>",
       {"./images/a.png", "Images/a.png", "http://example.com/a.png", "images/a%20b.png",
        "images/a.png#p1"},
       {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
  });
}

// The link goes when href is style.css, rel is stylesheet and type is text/css, in whatever order
// and with other attributes beside them. A different href, a longer rel or no type at all keeps
// it. Just the element's own bytes go: the line breaks on both sides of it stay, hence "\n\n" in
// the first case. The archive has no style.css, and the name must not turn up as missing either.
TEST(RewriteIndexHtml, OnlyTheBookStylesheetLinkIsRemoved) {
  const std::string kUnused[] = {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"};
  const std::vector<std::string> unused(std::begin(kUnused), std::end(kUnused));
  auto doc = [](std::string_view head) {
    return "<html><head>" + std::string(head) + "</head><body></body></html>";
  };
  // Differs from doc by the anchor, which the body start tag gets whatever happens to the link in
  // the head. Cases where the link stays pass the same head text to both.
  auto doc_out = [](std::string_view head) {
    return "<html><head>" + std::string(head) + "</head><body>" + std::string(kAnchor) +
           "</body></html>";
  };
  run_cases({
      {"as calibre writes it",
       doc("\n<link href=\"style.css\" rel=\"stylesheet\" type=\"text/css\"/>\n"),
       std::nullopt,
       std::nullopt,
       doc_out("\n\n"),
       {},
       unused},
      {"other order and further attributes",
       doc("<link media=\"all\" type=\"text/css\" rel=\"stylesheet\" href=\"style.css\">"),
       std::nullopt,
       std::nullopt,
       doc_out(""),
       {},
       unused},
      {"other stylesheet",
       doc("<link href=\"other.css\" rel=\"stylesheet\" type=\"text/css\"/>"),
       std::nullopt,
       std::nullopt,
       doc_out("<link href=\"other.css\" rel=\"stylesheet\" type=\"text/css\"/>"),
       {},
       unused},
      {"other rel",
       doc("<link href=\"style.css\" rel=\"alternate stylesheet\" type=\"text/css\"/>"),
       std::nullopt,
       std::nullopt,
       doc_out("<link href=\"style.css\" rel=\"alternate stylesheet\" type=\"text/css\"/>"),
       {},
       unused},
      {"no type",
       doc("<link href=\"style.css\" rel=\"stylesheet\">"),
       std::nullopt,
       std::nullopt,
       doc_out("<link href=\"style.css\" rel=\"stylesheet\">"),
       {},
       unused},
  });
}

// Without a body start tag not even the anchor is added, so the output must equal the input. The
// image named in the comment is no reference, which is why images/a.png stays unreferenced, and
// the one inside noscript is neither looked up nor changed: its src would otherwise show up as
// missing. Carriage returns, character references and the two bytes of the UTF-8 letter have to
// come through as they are.
TEST(RewriteIndexHtml, BytesOutsideTheRulesPassThrough) {
  const std::string input =
      "<html><head><meta name=\"generator\" content=\"x\">\r\n<style>p { color: red }</style>\r\n"
      "<noscript>if (a < b) <img src=x onerror=y></noscript></head>\r\n"
      "<!-- a comment <img src=\"images/a.png\"> -->\r\n"
      "<p title='&amp; &#x41;'>caf\xC3\xA9 &nbsp;&lt;</p>\r\n</html>\r\n";
  run_cases({{"no body, nothing matched",
              input,
              std::nullopt,
              std::nullopt,
              input,
              {},
              {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}}});
}

// A meta element goes if it has a charset attribute, or an http-equiv whose whole value is
// content-type in any letter case. The value content-type-x is thus not enough. The cases with
// repeated declarations, in the head and in the body, make sure that the rule does not stop after
// its first match or after one match of each kind.
TEST(RewriteIndexHtml, TheBooksCharsetDeclarationsGoAndOtherMetaElementsStay) {
  // The tail is the same for all the cases: a declaration inside the body disappears without a
  // trace, so even those inputs end in an empty body with the anchor.
  const std::string body = "<body>" + std::string(kAnchor) + "</body></html>";
  run_cases({
      {.name = "Calibre's declaration",
       .input = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" "
                "/><title>T</title></head><body></body></html>",
       .want = "<html><head><title>T</title></head>" + body,
       .want_unreferenced = {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
      {.name = "meta charset, and http-equiv in another letter case",
       .input = "<html><head><META CHARSET=latin1><meta http-equiv=CONTENT-TYPE content=x>"
                "</head><body></body></html>",
       .want = "<html><head></head>" + body,
       .want_unreferenced = {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
      // Every declaration goes, of either kind, wherever it stands.
      {.name = "a second of one kind goes too",
       .input = "<html><head><meta charset=utf-8><meta charset=utf-8></head><body>"
                "<meta charset=latin1></body></html>",
       .want = "<html><head></head>" + body,
       .want_unreferenced = {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
      {.name = "an http-equiv that is no content type stays, and the declaration after it goes",
       .input = "<html><head><meta http-equiv=X-UA-Compatible content=IE=edge><meta "
                "http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head><body>"
                "</body></html>",
       .want = "<html><head><meta http-equiv=X-UA-Compatible content=IE=edge></head>" + body,
       .want_unreferenced = {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
      {.name = "one of each kind gone, later ones go too",
       .input = "<html><head><meta http-equiv=content-type content=x><meta charset=utf-8></head>"
                "<body><meta charset=utf-8><meta http-equiv=Content-Type content=y></body></html>",
       .want = "<html><head></head>" + body,
       .want_unreferenced = {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
      {.name = "other meta elements",
       .input = "<html><head><meta http-equiv=\"default-style\" content=\"5\"><meta "
                "name=\"author\" content=\"A\"><meta http-equiv=\"content-type-x\"></head><body>"
                "</body></html>",
       .want = "<html><head><meta http-equiv=\"default-style\" content=\"5\"><meta "
               "name=\"author\" content=\"A\"><meta http-equiv=\"content-type-x\"></head>" +
               body,
       .want_unreferenced = {"images/a.png", "images/a b.png", "cover.jpeg", "fonts/f.ttf"}},
  });
}

// Language and direction are handed over when the page is written, not when it is planned. Each
// attribute appears only if its value is known, with lang before dir; with neither, the start tag
// stays bare. The text for the head is written in the same pass, right after the head start tag.
TEST(WriteIndexHtml, TheHtmlStartTagCarriesTheBooksLanguageAndDirectionWhereKnown) {
  struct LanguageCase {
    std::string_view name;
    input::DocumentLanguage language;
    std::string_view want_start;
  };
  const LanguageCase cases[] = {
      {"neither", {}, "<html><head>"},
      {"language", {.language = "de-CH", .direction = {}}, "<html lang=\"de-CH\"><head>"},
      {"direction",
       {.language = {}, .direction = input::TextDirection::Rtl},
       "<html dir=\"rtl\"><head>"},
      {"both",
       {.language = "ar", .direction = input::TextDirection::Rtl},
       "<html lang=\"ar\" dir=\"rtl\"><head>"},
  };
  const std::string_view input = "<html><head></head><body><html lang=x></body></html>";
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The page names no members, so an empty archive will do.
    auto files = testing::memory_htmlz({});
    auto plan = plan_index_rewrite(input, files, {}, false);
    ASSERT_TRUE(plan);
    std::string out;
    StringSink sink(out);
    ASSERT_TRUE(testing::write_planned(input, files, {}, *plan, "<!--h-->", c.language, sink));
    // Only the first <html> is the document's: a stray one later stays as written.
    EXPECT_EQ(out, std::string(c.want_start) + "<!--h--></head><body>" + std::string(kAnchor) +
                       "<html lang=x></body></html>");
  }
}

// The 50 references alternate between img and svg image, so the one read has to serve both forms:
// 25 wrapped in comments and 25 bare, all with the same encoded bytes. The archive counts the
// reads through the pointer given with the member.
TEST(RewriteIndexHtml, ImageShownManyTimesIsNotReadForEachOfThem) {
  int reads = 0;
  auto files = testing::memory_htmlz({{"images/a.png", "foo", std::nullopt, &reads}});
  std::string input = "<html><head></head><body>";
  std::string want = input + std::string(kAnchor);
  for (int i = 0; i < 50; ++i) {
    input +=
        i % 2 == 0 ? "<img src=\"images/a.png\">" : "<svg><image href=\"images/a.png\"/></svg>";
    want += i % 2 == 0 ? "<!--\n--><img src=\"data:image/png;base64,Zm9v\"><!--\n-->"
                       : "<svg><image href=\"data:image/png;base64,Zm9v\"/></svg>";
  }
  auto out = rewrite_index_html(input, files, std::nullopt, std::nullopt);
  ASSERT_TRUE(out) << out.error().chain().back();
  EXPECT_EQ(*out, want);
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(files.unreferenced().empty());
}

// With "abcabc" and 6 bytes, a is kept after its first read and takes the whole budget, so b and c
// are read at both of their references: 1, 2, 2. With "abacbc", a gives its 6 bytes back at its
// second and last reference; c can then be kept and is read once, while b was read before there
// was room and is read again: 1, 2, 1.
TEST(RewriteIndexHtml, PastTheBudgetAMemberIsReadAgainAndTheOutputIsTheSame) {
  // Members of 6 bytes under budgets of 0, 6, 12 and 18 bytes, shown in
  // turn and then in turn again: what the budget cannot keep is read again
  // at its next reference. A run of one member is read once whatever the
  // budget.
  struct BudgetCase {
    std::string name;
    std::string refs;  // one letter a member
    std::size_t budget;
    std::vector<int> want_reads;  // of a, b, c
  };
  const BudgetCase cases[] = {
      {"no budget", "abcabc", 0, {2, 2, 2}},
      {"room for one", "abcabc", 6, {1, 2, 2}},
      {"room for two", "abcabc", 12, {1, 1, 2}},
      {"room for all", "abcabc", 18, {1, 1, 1}},
      {"a run of one member", "aaabbbccc", 0, {1, 1, 1}},
      {"a run after others", "abbbaa", 0, {2, 1, 0}},
      // What is given back is kept again: a's share goes to c once a is done.
      {"the share comes back", "abacbc", 6, {1, 2, 1}},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Three counters from the start, because the archive holds pointers to the elements and the
    // vector must not reallocate while it is in use.
    std::vector<int> reads(3);
    auto archive = std::make_unique<testing::MemoryArchive>(
        std::vector<MemoryMember>{{"a.png", "aaaaaa", std::nullopt, &reads[0]},
                                  {"b.png", "bbbbbb", std::nullopt, &reads[1]},
                                  {"c.png", "cccccc", std::nullopt, &reads[2]}},
        /*discarding=*/true);
    // Taken before the move below. The archive object stays where it is on the heap and only its
    // owner changes, so the reference is good for as long as files lives.
    const testing::MemoryArchive& members = *archive;
    archive::HtmlzFiles files(std::move(archive));
    std::string input = "<html><head></head><body>";
    std::string want = input + std::string(kAnchor);
    for (const char member : c.refs) {
      input += std::string("<img src=") + member + ".png>";
      // Six bytes encode to eight characters without padding, so aaaaaa becomes YWFhYWFh. The
      // output has to be the same whatever the budget; only the number of reads may differ.
      want += "<!--\n--><img src=\"data:image/png;base64," +
              std::string(member == 'a'   ? "YWFhYWFh"
                          : member == 'b' ? "YmJiYmJi"
                                          : "Y2NjY2Nj") +
              "\"><!--\n-->";
    }
    auto out = rewrite_index_html(input, files, std::nullopt, std::nullopt, false, {}, c.budget);
    ASSERT_TRUE(out) << out.error().chain().back();
    EXPECT_EQ(*out, want);
    // Checked for each member by itself, so that a saving on one cannot hide an extra read of
    // another.
    EXPECT_EQ(reads, c.want_reads);
    // Each at its last reference (a read after it fails), whether kept or
    // read again until then; c, never shown in "a run after others", never.
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      // The search yields true or false, which compares as 1 or 0: a member that is shown must be
      // discarded exactly once, however often it was read.
      EXPECT_EQ(members.discards(i), c.refs.find(static_cast<char>('a' + i)) != std::string::npos);
    }
  }
}

// A member is normally discarded after its last reference in the page, as a.png is here. The cover
// and a member announced through read_later are exempt, since something else may still need them.
// The indexes passed to discards follow the order of the member list.
TEST(RewriteIndexHtml, NeitherTheCoverNorAMemberReadLaterIsDiscarded) {
  auto archive = std::make_unique<testing::MemoryArchive>(
      std::vector<MemoryMember>{{"cover.jpg", "cover"}, {"a.png", "aaa"}, {"later.png", "bbb"}},
      /*discarding=*/true);
  const testing::MemoryArchive& members = *archive;
  archive::HtmlzFiles files(std::move(archive));
  // The stylesheet's reader says so when it plans its resources.
  files.read_later("later.png");
  const std::string input =
      "<html><head></head><body><img src=cover.jpg><img src=a.png><img src=later.png>";
  auto out = rewrite_index_html(input, files, "cover.jpg", "cover");
  ASSERT_TRUE(out) << out.error().chain().back();
  EXPECT_EQ(members.discards(0), 0);
  EXPECT_EQ(members.discards(1), 1);
  EXPECT_EQ(members.discards(2), 0);
  // Shows that the exemption holds in practice and not just in the counter: the member can still
  // be read, with its bytes intact, after the page has been written.
  auto later = files.read_file("later.png");
  ASSERT_TRUE(later) << later.error().message();
  EXPECT_EQ(**later, "bbb");
}

// In HTML content a link element has no content, but inside svg it can hold children up to its end
// tag. So images/a.png must stay unreferenced and gone.png must not be reported as missing,
// although both stand in the input. The image after the link is embedded as usual, which shows
// that the removal ends at the right tag.
TEST(RewriteIndexHtml, ImagesInsideARemovedElementAreNotReferencedInEitherPass) {
  // A stylesheet link in SVG content has content, and goes with it.
  const std::string input =
      "<html><head></head><body><svg><link href=\"style.css\" rel=\"stylesheet\" "
      "type=\"text/css\"><image href=\"images/a.png\"/><image href=\"gone.png\"/></link>"
      "<image href=\"images/a b.png\"/></svg></body></html>";
  run_cases({{"removed link in svg",
              input,
              {},
              {},
              "<html><head></head><body>" + std::string(kAnchor) +
                  "<svg><image href=\"data:image/png;base64,Zm9v\"/></svg></body></html>",
              {},
              {"images/a.png", "cover.jpeg", "fonts/f.ttf"}}});
}

// The plan numbers members by first use, so the cover, placed at the first body start tag, is 0,
// a.png is 1 and b.svg is 2. A reference holds that number, whether it is the cover placed at a
// body, and whether the same member comes again later. none.png is missing from the archive and
// gets no entry, though it is shown twice.
TEST(PlanIndexRewrite, ListsEachEmbeddingInOrderWithEachMembersCount) {
  auto files =
      testing::memory_htmlz({{"a.png", "x"}, {"b.svg", "y"}, {"c.gif", "z"}, {"cover.jpeg", "c"}});
  (void)files.read_file("cover.jpeg");
  auto plan = plan_index_rewrite(
      "<html><head></head><body><img src=a.png><img src=b.svg><p><img src=a.png>"
      "<svg><image href=a.png /></svg><img src=none.png><img src=none.png><img src=cover.jpeg>"
      "<body>",
      files, {"cover.jpeg", "c"}, false);
  ASSERT_TRUE(plan) << plan.error().chain().back();
  EXPECT_EQ(plan->references, (std::vector<MemberReference>{
                                  {0, true, true},    // the cover at the first body
                                  {1, false, true},   // a.png
                                  {2, false, false},  // b.svg
                                  {1, false, true},   // a.png
                                  {1, false, false},  // a.png
                                  {0, false, true},   // the cover as an image
                                  {0, true, false},   // the cover at the second body
                              }));
  // Each entry has the name, the number of references and the index of the last one. For a.png the
  // references are 1, 3 and 4, hence 3 and 4; the cover has 0, 5 and 6, hence 3 and 6.
  EXPECT_EQ(plan->members,
            (std::vector<PlannedMember>{{"cover.jpeg", 3, 6}, {"a.png", 3, 4}, {"b.svg", 1, 2}}));
  // The headings are collected only when a table of contents is asked for, and the call above
  // passes false for it.
  EXPECT_FALSE(plan->contents.has_value());
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"c.gif"});
  EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{"none.png"});
}

// Each case holds an unknown type or unsettled markup, so that planning fails in all of them. What
// differs is whether an unreadable member stands before that place, in which case its read error
// must win. With broken.png before a.webp the CRC error is reported, and in the opposite order the
// type error.
TEST(RewriteIndexHtml, TheFirstErrorInDocumentOrderIsReported) {
  // The first pass finds the MIME and parsing errors without reading a
  // member; a member that cannot be read before them still comes first.
  struct FailureCase {
    std::string name, body;
    std::vector<std::string> want;
  };
  const std::vector<std::string> crc = {"CRC-32 mismatch"};
  const std::vector<std::string> webp = {"failed to determine mime type for file a.webp",
                                         "no mimetype for extension webp"};
  const FailureCase cases[] = {
      {"unreadable, then unknown type", "<img src=broken.png><img src=a.webp>", crc},
      {"unknown type, then unreadable", "<img src=a.webp><img src=broken.png>", webp},
      {"fine, unreadable, unknown type", "<img src=ok.png><img src=broken.png><img src=a.webp>",
       crc},
      // The second pass reads a member before it looks at its name's type.
      {"unreadable and of unknown type", "<img src=broken.webp>", crc},
      {"read before, then unknown type", "<img src=ok.png><img src=a.webp>", webp},
      {"unreadable, then unsettled markup", "<img src=broken.png><svg><g></g></g>", crc},
      {"unsettled markup, then unreadable",
       "<svg><g></g></g><img src=broken.png>",
       {"cannot settle the HTML parsing state while streaming"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = testing::memory_htmlz({{"ok.png", "x"},
                                        {"a.webp", "x"},
                                        {"broken.png", "", "CRC-32 mismatch"},
                                        {"broken.webp", "", "CRC-32 mismatch"}});
    // The image at the end makes sure that an element follows even where the body ends in
    // unsettled markup, which can pass if nothing comes after it. The archive has no later.png,
    // and a missing name is no error.
    const std::string input = "<html><head></head><body>" + c.body + "<img src=later.png>";
    auto plan = plan_index_rewrite(input, files, {}, false);
    ASSERT_FALSE(plan);
    std::vector<std::string> chain = plan.error().chain();
    // Where a case names one message, just the outermost one is compared, and the details below it
    // are left open. The type errors are compared in full.
    if (c.want.size() == 1 && chain.size() > 1) chain.resize(1);
    EXPECT_EQ(chain, c.want);
  }
}

// With a table of contents the headings' rules also need the parsing state, and a refusal that
// they alone cause gets an extra outer message. If an image follows the unsettled markup, the
// image rule would refuse anyway and that message is left out. Errors that stand earlier in the
// document still come first, as without contents.
TEST(RewriteIndexHtml, WithContentsARefusalOnlyTheHeadingsCalledForSaysSo) {
  const std::string kLookingForHeadings = "failed to find the headings for the table of contents";
  const std::string kRefusal = "cannot settle the HTML parsing state while streaming";
  // The part before the body takes 25 bytes, <svg> makes 30 and <g> 33, so the stray end tag
  // starts at byte 33. In the heading case <h1>T<svg><g></g> takes another 17 bytes, which puts
  // the second </g> at 42.
  const std::string kStray = "</div> at byte 33 matches no open element of the svg content";
  struct FailureCase {
    std::string name, body;
    std::vector<std::string> want;
  };
  const FailureCase cases[] = {
      {"only the headings' rules could see an element later",
       "<svg><g></div></g></svg><p>a</p>",
       {kLookingForHeadings, kRefusal, kStray}},
      {"the image rule could too", "<svg><g></div></g></svg><img src=ok.png>", {kRefusal, kStray}},
      {"inside a heading whose text is followed",
       "<h1>T<svg><g></g></g></svg></h1>",
       {kLookingForHeadings, kRefusal,
        "</g> at byte 42 matches no open element of the svg content"}},
      {"an unreadable member before",
       "<img src=broken.png><svg><g></div></g><p>",
       {"CRC-32 mismatch"}},
      {"an unknown type before",
       "<img src=a.webp><svg><g></div></g><p>",
       {"failed to determine mime type for file a.webp", "no mimetype for extension webp"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = testing::memory_htmlz(
        {{"ok.png", "x"}, {"a.webp", "x"}, {"broken.png", "", "CRC-32 mismatch"}});
    const std::string input = "<html><head></head><body>" + c.body;
    // The book's scripts kept, their rules only count, and call for no refusal.
    auto plan = plan_index_rewrite(input, files, {}, /*with_contents=*/true, nullptr,
                                   /*keep_book_scripts=*/true);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().chain(), c.want);
    // Without --toc, markup that only the headings' rules look at is copied.
    if (c.want.front() == kLookingForHeadings) {
      auto without = plan_index_rewrite(input, files, {}, /*with_contents=*/false, nullptr,
                                        /*keep_book_scripts=*/true);
      EXPECT_TRUE(without) << without.error().message();
      // Dropped, the book's scripts call for it where an element follows, and say so when
      // they alone do.
      auto dropping = plan_index_rewrite(input, files, {}, /*with_contents=*/false);
      // Nothing follows the unsettled markup in this case but the heading's end tag, so no script
      // could be missed and dropping them goes through.
      if (c.body.ends_with("</h1>")) {
        EXPECT_TRUE(dropping) << dropping.error().message();
        continue;
      }
      ASSERT_FALSE(dropping);
      std::vector<std::string> want = c.want;
      // Only the outermost message depends on which rules needed the state; the refusal and the
      // position of the stray tag below it stay the same.
      want.front() = "cannot find every script of the book to drop it";
      EXPECT_EQ(dropping.error().chain(), want);
    }
  }
}

// The text goes right behind the first head start tag, ahead of whatever the book has there. Once
// it is placed the rule is done: it ignores a second head element, and it does not cause a refusal
// when the start of <header> looks like its own element after unsettled markup. The scripts are
// kept so that their rules do not refuse that last case themselves.
TEST(RewriteIndexHtml, TheHeadTextFollowsTheFirstHeadStartTagOnly) {
  const std::string kAnchorText(kAnchor);
  struct HeadCase {
    std::string name, input, want;
  };
  const HeadCase cases[] = {
      {"before the book's own head elements",
       "<html><head><title>T</title></head><body></body></html>",
       "<html><head><!--h--><title>T</title></head><body>" + kAnchorText + "</body></html>"},
      {"a later head start tag gets nothing",
       "<html><head></head><body><head></head></body></html>",
       "<html><head><!--h--></head><body>" + kAnchorText + "<head></head></body></html>"},
      // Unsettled markup with "<header" after it: the head rule no longer
      // needs the parsing state.
      {"a mention of its element after unsettled markup",
       "<html><head></head><body><svg><g></g></g></svg><header>x</header></body></html>",
       "<html><head><!--h--></head><body>" + kAnchorText +
           "<svg><g></g></g></svg><header>x</header></body></html>"},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = testing::memory_htmlz({});
    auto out = rewrite_index_html(c.input, files, std::nullopt, std::nullopt, false, "<!--h-->",
                                  budget::MemberBudget::kDefaultBytes, /*keep_book_scripts=*/true);
    ASSERT_TRUE(out) << out.error().chain().back();
    EXPECT_EQ(*out, c.want);
  }
}

// The budget is 0, so any archive member shown in several places might be read several times. The
// cover is served from the bytes passed in instead, and the count stays at the one read made here,
// for the placed cover as well as for the three images.
TEST(RewriteIndexHtml, TheCoverShownByTheBookIsNotReadAgain) {
  int reads = 0;
  auto files = testing::memory_htmlz({{"cover.jpeg", "f", std::nullopt, &reads}});
  auto bytes = files.read_file("cover.jpeg");  // as the driver does
  // There are two layers to check: the read must have succeeded, and its result must hold
  // contents. Only then may both be dereferenced for the call below.
  ASSERT_TRUE(bytes && *bytes);
  // Also where the book shows it before the body.
  auto out = rewrite_index_html(
      "<html><head><img src=cover.jpeg></head><body><img src=cover.jpeg><svg><image "
      "href=cover.jpeg /></svg></body>",
      files, "cover.jpeg", **bytes, false, {}, /*budget_bytes=*/0);
  ASSERT_TRUE(out) << out.error().chain().back();
  EXPECT_EQ(*out,
            "<html><head><!--\n--><img src=\"data:image/jpeg;base64,Zg==\"><!--\n-->"
            "</head><body>" +
                cover("data:image/jpeg;base64,Zg==") +
                "<!--\n--><img src=\"data:image/jpeg;base64,Zg==\"><!--\n-->"
                "<svg><image href=\"data:image/jpeg;base64,Zg==\" /></svg></body>");
  EXPECT_EQ(reads, 1);
}

// The whole chain is compared here, so an added, lost or reworded message fails the test.
// images/photo is in the archive, which makes the missing extension the error rather than a
// missing member. The cover's type comes from its name alone: cover.webp is not in the archive at
// all, and the error is still about the type.
TEST(RewriteIndexHtml, ErrorsOfTheRulesArePassedOnUnchanged) {
  struct FailureCase {
    std::string name, input;
    std::optional<std::string> cover_href;
    std::vector<std::string> want;
  };
  const FailureCase cases[] = {
      {"bad cover type",
       "<html><head></head><body></body></html>",
       "cover.webp",
       {"failed to determine mime type for file cover.webp", "no mimetype for extension webp"}},
      {"image without extension",
       "<html><head></head><body><img src=\"images/photo\"></body></html>",
       std::nullopt,
       {"failed to determine mime type for file images/photo",
        "no extension for src=images/photo"}},
      {"unreadable member",
       "<html><head></head><body><img src=\"broken.png\"></body></html>",
       std::nullopt,
       {"CRC-32 mismatch"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto files =
        testing::memory_htmlz({{"images/photo", "x"}, {"broken.png", "", "CRC-32 mismatch"}});
    // Name and bytes of the cover go together: either both are given or neither.
    const std::optional<std::string> bytes =
        c.cover_href ? std::optional<std::string>("x") : std::nullopt;
    auto out = rewrite_index_html(c.input, files, c.cover_href, bytes);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().chain(), c.want);
  }
}

// A release for one pass over a copy of its input: each byte let go is
// spoilt, so that a pass that read it again would write or see another.
html::InputRelease spoiling(std::string& copy, std::size_t step) {
  // The captured position only moves forward, so each byte is changed once; a second XOR with the
  // same value would restore it. An offset at or below the position does nothing. The copy is held
  // by reference and has to outlive the pass.
  return {.before =
              [&copy, from = std::size_t{0}](std::size_t offset) mutable {
                for (; from < offset; ++from) copy[from] ^= 0x5a;
              },
          .step = step};
}

// The plain run, which lets go of nothing, gives the reference output. Then both passes run by
// hand on copies of their own, with release steps from 1 byte to 100000. The latter is more than
// the whole input, which is 150 chapters of about 315 bytes or some 47 KB, and even then the first
// pass must have let go of something by its end.
TEST(RewriteIndexHtml, NeitherPassReadsAgainWhatItLetGo) {
  // Every rule of both passes at work: the cover, images kept for a later
  // reference, the book's scripts, the headings of the table of contents
  // and their ids, in a document longer than the rewriter's copying pieces.
  std::string chapter =
      "<h1>Chapter &amp; <i>one</i></h1><p onclick=\"x()\">Text <img src=\"images/a.png\" "
      "alt=\"A\"> more <a href=\"javascript:y()\">link</a></p><script>z()</script>"
      "<h2 id=\"s\">Section</h2><svg><image href=\"images/a b.png\"/></svg><img src=missing.png>"
      "<meta http-equiv=\"refresh\" content=\"0\"><template><h3>not listed</h3></template>\n";
  std::string input =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>"
      "<link href=\"style.css\" rel=\"stylesheet\" type=\"text/css\"/><title>T</title></head>"
      "<body class=\"calibre\">";
  for (int i = 0; i < 150; ++i) input += chapter;
  input += "</body></html>";
  const std::optional<std::string> cover_href = "cover.jpeg";
  const std::optional<std::string> cover_bytes = "f";
  // Used only to have case_files build the archive with the cover already read; the other fields
  // play no part.
  const Case files_of{.name = "", .input = "", .cover_href = cover_href, .want = ""};
  auto plain_files = case_files(files_of);
  auto plain = rewrite_index_html(input, plain_files, cover_href, cover_bytes,
                                  /*with_contents=*/true, "<!--head-->", /*budget_bytes=*/2);
  ASSERT_TRUE(plain) << plain.error().chain().back();
  // These three checks make sure that the contents, the embedding and the dropping of scripts
  // really took place, so that the comparisons below are not between outputs in which the rules
  // did nothing.
  ASSERT_NE(plain->find("<nav class=\"tavrel-toc\""), std::string::npos);
  ASSERT_NE(plain->find("<img src=\"data:image/png;base64,Zm9v\""), std::string::npos);
  ASSERT_EQ(plain->find("<script>"), std::string::npos);
  for (const std::size_t step : {1, 7, 64, 4096, 100000}) {
    SCOPED_TRACE("step " + std::to_string(step));
    auto files = case_files(files_of);
    const Cover cover{cover_href, cover_bytes};
    std::string first = input;
    auto plan = plan_index_rewrite(first, files, cover, /*with_contents=*/true, nullptr, false,
                                   spoiling(first, step));
    ASSERT_TRUE(plan) << plan.error().chain().back();
    EXPECT_NE(first, input) << "the first pass let go of its input";
    // A fresh copy, as the first one is spoilt by now. The plan is used after that, so equal
    // output also shows that it does not rely on bytes of the first copy.
    std::string second = input;
    std::string out;
    StringSink sink(out);
    const HeadWriter head = [](ByteSink& sink) -> Status {
      sink.write("<!--head-->");
      return {};
    };
    // Two bytes are too few for the three-byte images, so the alternating a.png and a b.png are
    // not simply kept in memory. The plain run has the same budget.
    budget::MemberBudget budget(2);
    const Status written = write_index_html(second, files, cover, *plan, head, budget, sink, {},
                                            spoiling(second, step));
    ASSERT_TRUE(written) << written.error().chain().back();
    // Both copies were spoilt in the same way, so they are equal only if the two passes let go of
    // the same bytes.
    EXPECT_EQ(second, first) << "the second pass let go of all of it";
    EXPECT_EQ(out, *plain);
    EXPECT_EQ(sorted(files.missing()), sorted(plain_files.missing()));
    EXPECT_EQ(sorted(files.unreferenced()), sorted(plain_files.unreferenced()));
  }
}

}  // namespace
}  // namespace tavrel::rewrite
