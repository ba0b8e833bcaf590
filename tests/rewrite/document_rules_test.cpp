/*
 * Runs the document-level rules on fake elements and checks the edits they leave: a cover image
 * and a skip anchor at the start of the body, given text at the start of the head, and a
 * stylesheet link taken out. The cover rule works in two passes that share a RewritePlan: the
 * counting pass fills it, and the writing pass, created afterwards, follows it and puts in the
 * image bytes. Tests that need the final data URI go through both_passes; those about planning or
 * a failing type run the counting pass alone.
 */
#include "rewrite/document_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rewrite/embedded_members.h"
#include "rewrite/fake_element.h"
#include "rewrite/rewrite_plan.h"
#include "support/memory_archive.h"

namespace tavrel::rewrite {
namespace {

using testing::FakeElement;

// Serves as both the absent href and the absent bytes. Absent is not the same as empty: the empty
// png case below still gets an image, with nothing after the comma.
const std::optional<std::string> kNoCoverImage;

// The body rule of both passes over `bodies` body elements, as the rewrite
// runs it: the first pass plans, the second follows its plan. The elements
// of the second, or the first failure of either.
Result<std::vector<FakeElement>> both_passes(const std::optional<std::string>& href,
                                             const std::optional<std::string>& bytes,
                                             int bodies = 1, bool can_have_content = true) {
  // The archive has no members, so the cover can come only from the bytes handed to the writing
  // pass. In this namespace testing:: means tavrel::testing; gtest's own needs a leading ::.
  auto files = testing::memory_htmlz({});
  budget::MemberBudget budget;
  RewritePlan plan;
  auto counting = EmbeddedMembers::counting(files, plan);
  CoverRule counting_rule(href, counting);
  for (int i = 0; i < bodies; ++i) {
    // The bodies of the first pass are thrown away and only the plan lasts. Both loops must offer
    // the same number of bodies, since the second pass follows what the first has planned.
    FakeElement body("body", {}, can_have_content);
    if (Status status = counting_rule(body); !status) return fail(std::move(status.error()));
  }
  auto writing = EmbeddedMembers::writing(files, plan, bytes, budget);
  CoverRule writing_rule(href, writing);
  std::vector<FakeElement> written;
  for (int i = 0; i < bodies; ++i) {
    FakeElement& body = written.emplace_back("body", FakeElement::Attributes{}, can_have_content);
    if (Status status = writing_rule(body); !status) return fail(std::move(status.error()));
  }
  return written;
}

std::string cover_markup(std::string_view uri) {
  return "\n<img class=\"tavrel-cover\" alt=\"Book cover\" src=\"" + std::string(uri) +
         "\" />\n<a id=\"tavrel-skip-cover\"></a>\n";
}

TEST(CoverRule, WithoutCoverTheBodyStartsWithTheSkipAnchor) {
  auto files = testing::memory_htmlz({});
  budget::MemberBudget budget;
  RewritePlan plan;
  // Counting has to come first, as both rounds share one plan. Without a cover the plan stays
  // empty, and both rounds must give the same anchor.
  for (const bool writing : {false, true}) {
    EmbeddedMembers members = writing ? EmbeddedMembers::writing(files, plan, kNoCoverImage, budget)
                                      : EmbeddedMembers::counting(files, plan);
    FakeElement body("body", {{"class", "calibre"}});
    CoverRule rule(kNoCoverImage, members);
    ASSERT_TRUE(rule(body));
    EXPECT_EQ(body.prepended, "<a id=\"tavrel-skip-cover\"></a>");
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(body.attributes, (FakeElement::Attributes{{"class", "calibre"}}));
    EXPECT_EQ(body.inserted_before, "");
    EXPECT_EQ(body.inserted_after, "");
  }
  EXPECT_TRUE(plan.references.empty());
}

TEST(CoverRule, WithCoverTheBodyStartsWithTheCoverImageAndTheAnchor) {
  struct Case {
    std::string_view name, href, bytes, want_uri;
  };
  // The type comes from the extension, whatever its case or folder, and not from the bytes. Base64
  // turns three bytes into four characters: foo gives Zm9v, the single byte f gives Zg== with two
  // padding characters, and no bytes give nothing.
  const Case cases[] = {
      {"jpeg", "cover.jpeg", "foo", "data:image/jpeg;base64,Zm9v"},
      {"upper-case JPG in a folder", "images/Cover.JPG", "f", "data:image/jpeg;base64,Zg=="},
      {"empty png", "cover.png", "", "data:image/png;base64,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = both_passes(std::string(c.href), std::string(c.bytes));
    ASSERT_TRUE(written) << written.error().message();
    const FakeElement& body = written->at(0);
    // FakeElement puts each prepended piece in front of the earlier ones, so this string reads in
    // output order however many calls the rule makes.
    EXPECT_EQ(body.prepended, cover_markup(c.want_uri));
    EXPECT_EQ(body.inserted_before, "");
    EXPECT_EQ(body.inserted_after, "");
  }
}

TEST(CoverRule, TheFirstPassPrependsTheCoverWithAnEmptyUriAndPlansIt) {
  auto files = testing::memory_htmlz({});
  RewritePlan plan;
  auto counting = EmbeddedMembers::counting(files, plan);
  const std::optional<std::string> href = "cover.gif";
  CoverRule rule(href, counting);
  FakeElement body("body", {});
  ASSERT_TRUE(rule(body));
  // The name settles the type, but the counting pass is given no bytes, so the URI ends at the
  // comma.
  EXPECT_EQ(body.prepended, cover_markup("data:image/gif;base64,"));
  EXPECT_EQ(plan.references, (std::vector<MemberReference>{{0, true, false}}));
  EXPECT_EQ(plan.members, (std::vector<PlannedMember>{{"cover.gif", 1, 0}}));
}

TEST(CoverRule, ElementWithoutContentGetsNothing) {
  auto with_cover = both_passes("cover.jpg", "x", 1, /*can_have_content=*/false);
  ASSERT_TRUE(with_cover);
  EXPECT_EQ(with_cover->at(0).prepended, "");
  auto without_cover = both_passes(kNoCoverImage, kNoCoverImage, 1, /*can_have_content=*/false);
  ASSERT_TRUE(without_cover);
  EXPECT_EQ(without_cover->at(0).prepended, "");
}

TEST(CoverRule, CoverWithoutKnownMimeTypeFails) {
  struct Case {
    std::string_view name, href;
    bool can_have_content;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"webp",
       "cover.webp",
       true,
       {"failed to determine mime type for file cover.webp", "no mimetype for extension webp"}},
      {"no extension",
       "images/cover",
       true,
       {"failed to determine mime type for file images/cover",
        "no extension for src=images/cover"}},
      // The type is settled before anything is inserted.
      {"element without content",
       "cover.bmp",
       false,
       {"failed to determine mime type for file cover.bmp", "no mimetype for extension bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = testing::memory_htmlz({});
    RewritePlan plan;
    auto counting = EmbeddedMembers::counting(files, plan);
    const std::optional<std::string> href(c.href);
    CoverRule rule(href, counting);
    FakeElement body("body", {}, c.can_have_content);
    auto status = rule(body);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain(), c.want);
    // A failure leaves neither markup nor a planned reference behind.
    EXPECT_EQ(body.prepended, "");
    EXPECT_TRUE(plan.references.empty());
  }
}

TEST(CoverRule, EveryBodyGetsTheCover) {
  // Both bodies share one writing stage that was given the bytes once, so the first body must not
  // use the cover up.
  auto written = both_passes("cover.gif", "foo", 2);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->at(0).prepended, cover_markup("data:image/gif;base64,Zm9v"));
  EXPECT_EQ(written->at(1).prepended, written->at(0).prepended);
}

TEST(CoverRule, BadCoverTypeFailsAtEveryBodyOnly) {
  auto files = testing::memory_htmlz({});
  RewritePlan plan;
  auto counting = EmbeddedMembers::counting(files, plan);
  const std::optional<std::string> href = "cover.webp";
  // Building the rule is not yet a failure: a document without a body
  // converts.
  CoverRule rule(href, counting);
  FakeElement body("body", {});
  EXPECT_FALSE(rule(body));
  EXPECT_FALSE(rule(body));
}

TEST(HeadRule, TheHeadTextFollowsTheStartTag) {
  struct Case {
    std::string_view name, head;
    bool can_have_content;
    std::string_view want;
  };
  const Case cases[] = {
      {"the second pass's head", "<!--\n\thead\n-->\n<style></style>", true,
       "<!--\n\thead\n-->\n<style></style>"},
      {"the first pass's, empty", "", true, ""},
      {"a head that cannot have content", "<!-- -->", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeElement head("head", {}, c.can_have_content);
    // A default-constructed writer is what the first pass has; the rule must accept it and prepend
    // nothing.
    HeadWriter writer;
    if (!c.head.empty()) {
      // The capture is a view into a string literal, so it stays valid after this block ends.
      writer = [text = c.head](ByteSink& out) -> Status {
        out.write(text);
        return {};
      };
    }
    HeadRule rule(writer);
    rule(head);
    EXPECT_EQ(head.prepended, c.want);
    EXPECT_EQ(head.inserted_before, "");
    EXPECT_EQ(head.inserted_after, "");
  }
}

TEST(RemoveStylesheetLink, RemovesTheElement) {
  FakeElement link("link", {{"href", "style.css"}, {"rel", "stylesheet"}, {"type", "text/css"}},
                   false);
  remove_stylesheet_link(link);
  // FakeElement only sets a flag on removal. The empty strings below show that nothing takes the
  // link's place.
  EXPECT_TRUE(link.removed);
  EXPECT_EQ(link.inserted_before, "");
  EXPECT_EQ(link.inserted_after, "");
}

}  // namespace
}  // namespace tavrel::rewrite
