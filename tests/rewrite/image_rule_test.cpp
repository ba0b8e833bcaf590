/*
 * Checks how an element's reference to an archive member is replaced by a base64 data URI, and
 * what happens when that cannot be done. inline_reference runs the counting pass and then the
 * writing pass over one element; two tests drive the passes by hand to look at the plan and at how
 * often a member is read. The files object outlives the passes and gathers the unreferenced and
 * missing names. A name the archive lacks leaves the element alone and is no failure, whereas an
 * unknown type or a read error is returned to the caller.
 */
#include "rewrite/image_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rewrite/embedded_members.h"
#include "rewrite/fake_element.h"
#include "rewrite/rewrite_plan.h"
#include "support/memory_archive.h"
#include "support/sorted_names.h"

namespace tavrel::rewrite {
namespace {

using testing::FakeElement;
using testing::MemoryMember;
using testing::sorted;

const std::optional<std::string> kNoCover;

// The image rule of both passes over one element, as the rewrite runs them:
// the first over a copy, the second over `element`, following the plan the
// first has made.
Status inline_reference(FakeElement& element, std::string_view attribute, bool wrap_in_comments,
                        archive::HtmlzFiles& files) {
  // Plan and budget live for one call, so each call is a separate rewrite of a single element,
  // while files carries its lists of names from call to call.
  budget::MemberBudget budget;
  RewritePlan plan;
  auto counting = EmbeddedMembers::counting(files, plan);
  // The first pass edits its element too: src becomes a URI without data. Run on the element
  // itself, it would leave the second pass to look up "data:image/png;base64," as a member name.
  FakeElement copy = element;
  if (Status counted = ImageRule(counting)(copy, attribute, wrap_in_comments); !counted)
    return counted;
  auto writing = EmbeddedMembers::writing(files, plan, kNoCover, budget);
  return ImageRule(writing)(element, attribute, wrap_in_comments);
}

TEST(InlineReference, ImgGetsTheDataUriBetweenTwoComments) {
  archive::HtmlzFiles files(testing::memory_htmlz({{"images/a.png", "foo"}}));
  FakeElement img("img", {{"class", "x"}, {"src", "images/a.png"}, {"alt", "A"}}, false);
  ASSERT_TRUE(inline_reference(img, "src", true, files));
  EXPECT_EQ(img.attributes,
            (FakeElement::Attributes{
                {"class", "x"}, {"src", "data:image/png;base64,Zm9v"}, {"alt", "A"}}));
  EXPECT_EQ(img.inserted_before, "<!--\n-->");
  EXPECT_EQ(img.inserted_after, "<!--\n-->");
  EXPECT_EQ(img.prepended, "");
  EXPECT_FALSE(img.removed);
  EXPECT_TRUE(files.unreferenced().empty());
  EXPECT_TRUE(files.missing().empty());
}

TEST(InlineReference, ImageGetsTheDataUriWithoutComments) {
  archive::HtmlzFiles files(testing::memory_htmlz({{"cover.svg", "<svg/>"}}));
  FakeElement image("image", {{"width", "10"}, {"href", "cover.svg"}});
  ASSERT_TRUE(inline_reference(image, "href", false, files));
  // The six bytes of the member make eight characters without padding. The plus sign belongs to
  // the standard base64 alphabet, not the URL-safe one.
  EXPECT_EQ(
      image.attributes,
      (FakeElement::Attributes{{"width", "10"}, {"href", "data:image/svg+xml;base64,PHN2Zy8+"}}));
  EXPECT_EQ(image.inserted_before, "");
  EXPECT_EQ(image.inserted_after, "");
}

TEST(InlineReference, EmptyAndOneByteMembers) {
  archive::HtmlzFiles files(testing::memory_htmlz({{"empty.png", ""}, {"one.gif", "a"}}));
  FakeElement empty("img", {{"src", "empty.png"}}, false);
  ASSERT_TRUE(inline_reference(empty, "src", true, files));
  // No bytes leave just the prefix, while the single byte a below needs two padding characters and
  // gives YQ==.
  EXPECT_EQ(empty.get_attribute("src"), "data:image/png;base64,");
  FakeElement one("img", {{"src", "one.gif"}}, false);
  ASSERT_TRUE(inline_reference(one, "src", true, files));
  EXPECT_EQ(one.get_attribute("src"), "data:image/gif;base64,YQ==");
}

TEST(InlineReference, NamesTheArchiveLacksAreKeptAndRecordedAsMissing) {
  struct Case {
    std::string_view name, src;
  };
  // The lookup does no case folding, path cleaning or unescaping, and it does not set data URIs or
  // web addresses apart: they are names the archive lacks like the others.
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
    // The members with a space and an ampersand are what the percent escape and the character
    // reference would decode to, so a lookup that unescaped names would find them and fail the
    // test.
    archive::HtmlzFiles files(testing::memory_htmlz(
        {{"images/a.png", "x"}, {"images/a b.png", "x"}, {"images/a&b.png", "x"}}));
    FakeElement img("img", {{"src", std::string(c.src)}}, false);
    ASSERT_TRUE(inline_reference(img, "src", true, files));
    EXPECT_EQ(img.attributes, (FakeElement::Attributes{{"src", std::string(c.src)}}));
    EXPECT_EQ(img.inserted_before, "");
    EXPECT_EQ(img.inserted_after, "");
    EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{std::string(c.src)});
    EXPECT_EQ(files.unreferenced().size(), 3u);
  }
}

TEST(InlineReference, ValuesThatAreNotUtf8AreDecodedWithReplacementCharacters) {
  struct Case {
    std::string_view name, src, member;
  };
  // EF BF BD is U+FFFD in UTF-8, which takes the place of an invalid sequence before the lookup.
  // In new cases, mind that a hex escape swallows any hex digits that follow it; here a dot or
  // another escape ends it.
  const Case cases[] = {
      {"lone byte names the member with U+FFFD", "\xff.png", "\xEF\xBF\xBD.png"},
      {"truncated sequence", "a\xC3.png", "a\xEF\xBF\xBD.png"},
      {"valid UTF-8 stays as it is", "caf\xC3\xA9.png", "caf\xC3\xA9.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    archive::HtmlzFiles files(testing::memory_htmlz({{std::string(c.member), "foo"}}));
    FakeElement img("img", {{"src", std::string(c.src)}}, false);
    ASSERT_TRUE(inline_reference(img, "src", true, files));
    EXPECT_EQ(img.get_attribute("src"), "data:image/png;base64,Zm9v");
    EXPECT_TRUE(files.unreferenced().empty());
  }
  // What the header lists as missing is text.
  archive::HtmlzFiles files(testing::memory_htmlz({}));
  FakeElement img("img", {{"src", "\x80gone\xfe.png"}}, false);
  ASSERT_TRUE(inline_reference(img, "src", true, files));
  // The attribute keeps its raw bytes, as an element whose member is missing is not edited; only
  // the recorded name is decoded.
  EXPECT_EQ(img.get_attribute("src"), "\x80gone\xfe.png");
  EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{"\xEF\xBF\xBDgone\xEF\xBF\xBD.png"});
}

TEST(InlineReference, RepeatedMissingNameIsRecordedOnce) {
  archive::HtmlzFiles files(testing::memory_htmlz({}));
  // Three calls of two passes each ask for the name six times, and the shared files object must
  // still list it once.
  for (int i = 0; i < 3; ++i) {
    FakeElement img("img", {{"src", "gone.png"}}, false);
    ASSERT_TRUE(inline_reference(img, "src", true, files));
    EXPECT_EQ(img.get_attribute("src"), "gone.png");
  }
  EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{"gone.png"});
}

TEST(InlineReference, TwoElementsWithTheSameSrcAreBothInlined) {
  archive::HtmlzFiles files(testing::memory_htmlz({{"a.jpg", "foob"}, {"unused.css", ""}}));
  FakeElement first("img", {{"src", "a.jpg"}}, false);
  FakeElement second("img", {{"src", "a.jpg"}}, false);
  ASSERT_TRUE(inline_reference(first, "src", true, files));
  // The first call has already taken a.jpg off the unreferenced list, which must not keep the
  // second from finding it.
  ASSERT_TRUE(inline_reference(second, "src", true, files));
  EXPECT_EQ(first.get_attribute("src"), "data:image/jpeg;base64,Zm9vYg==");
  EXPECT_EQ(second.get_attribute("src"), "data:image/jpeg;base64,Zm9vYg==");
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"unused.css"});
}

TEST(ImageRule, TheFirstPassMakesTheSameEditsWithAnEmptyUriAndPlansTheMember) {
  archive::HtmlzFiles files(testing::memory_htmlz({{"a.png", "foo"}, {"unused.css", ""}}));
  RewritePlan plan;
  auto counting = EmbeddedMembers::counting(files, plan);
  ImageRule rule(counting);
  FakeElement img("img", {{"src", "a.png"}, {"alt", "A"}}, false);
  // The type comes from the name and the comments from the flag, so this pass can make the same
  // edits as the second but for the data after the comma.
  ASSERT_TRUE(rule(img, "src", true));
  EXPECT_EQ(img.attributes,
            (FakeElement::Attributes{{"src", "data:image/png;base64,"}, {"alt", "A"}}));
  EXPECT_EQ(img.inserted_before, "<!--\n-->");
  EXPECT_EQ(img.inserted_after, "<!--\n-->");
  FakeElement gone("img", {{"src", "gone.png"}}, false);
  ASSERT_TRUE(rule(gone, "src", true));
  EXPECT_EQ(gone.attributes, (FakeElement::Attributes{{"src", "gone.png"}}));
  // Two elements went through the rule, but only the one whose member exists enters the plan.
  EXPECT_EQ(plan.references, (std::vector<MemberReference>{{0, false, false}}));
  EXPECT_EQ(plan.members, (std::vector<PlannedMember>{{"a.png", 1, 0}}));
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"unused.css"});
  EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{"gone.png"});
}

TEST(ImageRule, MemberReferencedAgainAndAgainIsReadOnceAsPlanned) {
  int a_reads = 0, b_reads = 0;
  // The third field is a read error, here none, and the fourth points to a counter of reads.
  archive::HtmlzFiles files(testing::memory_htmlz({{"a.jpg", "foob", std::nullopt, &a_reads},
                                                   {"b.png", "x", std::nullopt, &b_reads},
                                                   {"unused.css", ""}}));
  // Interleaved with another member and with a name the archive lacks.
  auto elements = [] {
    std::vector<FakeElement> v;
    for (int i = 0; i < 100; ++i) {
      v.emplace_back("img", FakeElement::Attributes{{"alt", "x"}, {"src", "a.jpg"}}, false);
      v.emplace_back("image", FakeElement::Attributes{{"href", "b.png"}});
      v.emplace_back("img", FakeElement::Attributes{{"src", "gone.png"}}, false);
    }
    return v;
  };
  budget::MemberBudget budget;
  RewritePlan plan;
  auto counting = EmbeddedMembers::counting(files, plan);
  // The loop keeps the temporary vector alive, and its edits are dropped afterwards. What must
  // last between elements is in counting and the plan, so a new rule each time will do.
  for (FakeElement& e : elements()) {
    ASSERT_TRUE(
        ImageRule(counting)(e, e.tag_name() == "img" ? "src" : "href", e.tag_name() == "img"));
  }
  EXPECT_EQ(a_reads, 0);
  auto writing = EmbeddedMembers::writing(files, plan, kNoCover, budget);
  ImageRule rule(writing);
  std::vector<FakeElement> written = elements();
  // Each round is three elements in the order built above: a.jpg at i, b.png at i + 1 and the
  // missing name at i + 2.
  for (std::size_t i = 0; i < written.size(); i += 3) {
    SCOPED_TRACE(i);
    FakeElement& img = written[i];
    ASSERT_TRUE(rule(img, "src", true));
    EXPECT_EQ(img.attributes,
              (FakeElement::Attributes{{"alt", "x"}, {"src", "data:image/jpeg;base64,Zm9vYg=="}}));
    EXPECT_EQ(img.inserted_before, "<!--\n-->");
    EXPECT_EQ(img.inserted_after, "<!--\n-->");
    FakeElement& image = written[i + 1];
    ASSERT_TRUE(rule(image, "href", false));
    EXPECT_EQ(image.attributes, (FakeElement::Attributes{{"href", "data:image/png;base64,eA=="}}));
    EXPECT_EQ(image.inserted_before, "");
    FakeElement& gone = written[i + 2];
    ASSERT_TRUE(rule(gone, "src", true));
    EXPECT_EQ(gone.get_attribute("src"), "gone.png");
  }
  // Each member was referenced 100 times in this pass, so one read has to serve all of them.
  EXPECT_EQ(a_reads, 1);
  EXPECT_EQ(b_reads, 1);
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"unused.css"});
  EXPECT_EQ(sorted(files.missing()), std::vector<std::string>{"gone.png"});
}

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
    // The member has to exist: a missing name is passed over before its type is asked for, and
    // nothing would fail.
    archive::HtmlzFiles files(testing::memory_htmlz({{std::string(c.src), "x"}}));
    FakeElement img("img", {{"src", std::string(c.src)}}, false);
    auto status = inline_reference(img, "src", true, files);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain(), c.want);
    EXPECT_EQ(img.get_attribute("src"), c.src);
    EXPECT_EQ(img.inserted_before, "");
    // The member was read before its name was looked at.
    EXPECT_TRUE(files.unreferenced().empty());
  }
}

TEST(InlineReference, ReadErrorIsPassedOnUnchanged) {
  archive::HtmlzFiles files(
      testing::memory_htmlz({{"a.png", "", "CRC-32 mismatch in member a.png"}}));
  FakeElement img("img", {{"src", "a.png"}}, false);
  auto status = inline_reference(img, "src", true, files);
  ASSERT_FALSE(status);
  // A single entry shows that the rule adds no context of its own, unlike the type error above.
  EXPECT_EQ(status.error().chain(), std::vector<std::string>{"CRC-32 mismatch in member a.png"});
  // The counting pass reads no content, so the error comes from the writing pass, which works on
  // this very element and so must read before it edits.
  EXPECT_EQ(img.get_attribute("src"), "a.png");
  // The first pass has counted it as referenced; the failure ends the
  // conversion, so the sets are never listed.
  EXPECT_TRUE(files.unreferenced().empty());
}

TEST(InlineReference, ElementWithoutTheAttributeIsLeftAlone) {
  // An image that names its member only in xlink:href.
  archive::HtmlzFiles files(testing::memory_htmlz({{"a.png", "x"}}));
  FakeElement image("image", {{"xlink:href", "a.png"}});
  ASSERT_TRUE(inline_reference(image, "href", false, files));
  EXPECT_EQ(image.attributes, (FakeElement::Attributes{{"xlink:href", "a.png"}}));
  // The rule was asked for href, and xlink:href is a different name, so it sees no reference:
  // nothing is missing and a.png stays unreferenced.
  EXPECT_TRUE(files.missing().empty());
  EXPECT_EQ(sorted(files.unreferenced()), std::vector<std::string>{"a.png"});
}

}  // namespace
}  // namespace tavrel::rewrite
