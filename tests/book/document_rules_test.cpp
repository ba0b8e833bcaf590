/*
 * Runs CoverRule and remove_stylesheet_link on a FakeElement, which records what was prepended,
 * inserted or removed. A CoverRule is built from an optional cover path and the optional bytes of
 * the image, then called with each body element. It puts the skip anchor at the start of the body,
 * after the cover image if there is one, and returns an error if the path gives no known image
 * type.
 */
#include "book/document_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/fake_element.h"

namespace tavrel::book {
namespace {

using testing::FakeElement;

// Stands for both the missing path and the missing bytes.
const std::optional<std::string> kNoCover;

TEST(CoverRule, WithoutCoverTheBodyStartsWithTheSkipAnchor) {
  FakeElement body("body", {{"class", "calibre"}});
  CoverRule rule(kNoCover, kNoCover);
  ASSERT_TRUE(rule(body));
  EXPECT_EQ(body.prepended, "<a id=\"tavrel-skip-cover\"></a>");
  EXPECT_EQ(body.attributes, (FakeElement::Attributes{{"class", "calibre"}}));
  EXPECT_EQ(body.inserted_before, "");
  EXPECT_EQ(body.inserted_after, "");
}

TEST(CoverRule, WithCoverTheBodyStartsWithTheCoverImageAndTheAnchor) {
  struct Case {
    std::string_view name, href, bytes, want_uri;
  };
  // The type comes from the extension, whatever its case. Base64 turns 3 bytes into 4 characters,
  // so foo gives Zm9v without padding, while the single byte f gives Zg== with two signs of
  // padding. Empty bytes are still a cover: the image is written with no data after the comma.
  const Case cases[] = {
      {"jpeg", "cover.jpeg", "foo", "data:image/jpeg;base64,Zm9v"},
      {"upper-case JPG in a folder", "images/Cover.JPG", "f", "data:image/jpeg;base64,Zg=="},
      {"empty png", "cover.png", "", "data:image/png;base64,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> href(c.href), bytes(c.bytes);
    CoverRule rule(href, bytes);
    FakeElement body("body", {});
    ASSERT_TRUE(rule(body));
    EXPECT_EQ(body.prepended, "\n<img class=\"tavrel-cover\" alt=\"Book cover\" src=\"" +
                                  std::string(c.want_uri) +
                                  "\" />\n<a id=\"tavrel-skip-cover\"></a>\n");
    EXPECT_EQ(body.inserted_before, "");
    EXPECT_EQ(body.inserted_after, "");
  }
}

// An element that cannot have content is passed over without an error, with or without a cover.
TEST(CoverRule, ElementWithoutContentGetsNothing) {
  const std::optional<std::string> href = "cover.jpg";
  const std::optional<std::string> bytes = "x";
  CoverRule with_cover(href, bytes);
  FakeElement with_cover_body("body", {}, /*can_have_content=*/false);
  ASSERT_TRUE(with_cover(with_cover_body));
  EXPECT_EQ(with_cover_body.prepended, "");
  CoverRule without_cover(kNoCover, kNoCover);
  FakeElement without_cover_body("body", {}, /*can_have_content=*/false);
  ASSERT_TRUE(without_cover(without_cover_body));
  EXPECT_EQ(without_cover_body.prepended, "");
}

TEST(CoverRule, CoverWithoutKnownMimeTypeFails) {
  struct Case {
    std::string_view name, href;
    bool can_have_content;
    std::vector<std::string> want;
  };
  // The chain has the file on top and the reason below it. A path without an extension gets a
  // reason of its own, which quotes the whole path.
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
    const std::optional<std::string> href(c.href), bytes("x");
    CoverRule rule(href, bytes);
    FakeElement body("body", {}, c.can_have_content);
    auto status = rule(body);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain(), c.want);
    // A failed rule must leave the body untouched, without even the anchor.
    EXPECT_EQ(body.prepended, "");
  }
}

// Calling the rule must not use up the cover: a second body gets the same text as the first.
TEST(CoverRule, EveryBodyGetsTheCover) {
  const std::optional<std::string> href = "cover.gif";
  const std::optional<std::string> bytes = "foo";
  CoverRule rule(href, bytes);
  FakeElement first("body", {});
  FakeElement second("body", {});
  ASSERT_TRUE(rule(first));
  ASSERT_TRUE(rule(second));
  EXPECT_EQ(first.prepended,
            "\n<img class=\"tavrel-cover\" alt=\"Book cover\" src=\"data:image/gif;base64,Zm9v\" "
            "/>\n<a id=\"tavrel-skip-cover\"></a>\n");
  EXPECT_EQ(second.prepended, first.prepended);
}

TEST(CoverRule, BadCoverTypeFailsAtEveryBodyOnly) {
  const std::optional<std::string> href = "cover.webp";
  const std::optional<std::string> bytes = "x";
  // Building the rule is not yet a failure: a document without a body
  // converts.
  CoverRule rule(href, bytes);
  FakeElement body("body", {});
  EXPECT_FALSE(rule(body));
  // The second call has to fail like the first, so the rule may not give its error away or take
  // the type as settled after one call.
  EXPECT_FALSE(rule(body));
}

TEST(RemoveStylesheetLink, RemovesTheElement) {
  // The last argument makes this an element without content, as a link is in HTML, so it has to be
  // removed as a whole.
  FakeElement link("link", {{"href", "style.css"}, {"rel", "stylesheet"}, {"type", "text/css"}},
                   false);
  remove_stylesheet_link(link);
  EXPECT_TRUE(link.removed);
  EXPECT_EQ(link.inserted_before, "");
  EXPECT_EQ(link.inserted_after, "");
}

}  // namespace
}  // namespace tavrel::book
