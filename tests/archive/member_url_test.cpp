/*
 * Runs resolve_member_url over a table of URLs and compares kind, name and fragment in one go,
 * through the equality of MemberUrl. The table tells three outcomes apart: a member with its
 * decoded name, a path that names nothing inside the archive (NoMember), and a reference that is
 * no archive path at all, such as one with a scheme (NotMember).
 */
#include "archive/member_url.h"

#include <gtest/gtest.h>

namespace tavrel::archive {

// gtest finds this printer by argument-dependent lookup, so it has to stand in the namespace of
// MemberUrl and outside the unnamed one below.
void PrintTo(const MemberUrl& m, std::ostream* os) {
  *os << "{" << static_cast<int>(m.kind) << ", " << ::testing::PrintToString(m.name) << "}";
}

namespace {

using Kind = MemberUrl::Kind;

TEST(ResolveMemberUrl, NamesTheMemberRelativeToTheArchiveRoot) {
  struct Case {
    std::string_view url;
    Kind kind;
    std::string_view name, fragment;
  };
  // The URL is split before its escapes are decoded: a.png?x#y#z loses ?x and keeps #y#z, while
  // a%3Fb.png stays one name, a?b.png. Dot segments are resolved after decoding, so %2e%2e climbs
  // like two dots. A colon makes a scheme only after a valid scheme name: 1a:b.png starts with a
  // digit and images/a:b.png has a slash first, so both are members.
  const Case cases[] = {
      {"images/a.png", Kind::Member, "images/a.png", ""},
      {"./images/a.png", Kind::Member, "images/a.png", ""},
      {"images/./a.png", Kind::Member, "images/a.png", ""},
      {"images/x/../a.png", Kind::Member, "images/a.png", ""},
      {"/images/a.png", Kind::Member, "images/a.png", ""},
      {"OEBPS/Fonts/Keeper%20Italic.ttf", Kind::Member, "OEBPS/Fonts/Keeper Italic.ttf", ""},
      {"caf%C3%A9.png", Kind::Member, "caf\xc3\xa9.png", ""},
      {"a%2Fb.png", Kind::Member, "a/b.png", ""},
      {"100%.png", Kind::Member, "100%.png", ""},
      {"a%2.png", Kind::Member, "a%2.png", ""},
      {"a%zz.png", Kind::Member, "a%zz.png", ""},
      {"a%FF.png", Kind::Member, "a\xef\xbf\xbd.png", ""},
      {"font.woff2?v=3", Kind::Member, "font.woff2", ""},
      {"font.svg#icons", Kind::Member, "font.svg", "#icons"},
      {"a.png?x#y#z", Kind::Member, "a.png", "#y#z"},
      {"a%3Fb.png", Kind::Member, "a?b.png", ""},
      {"a%23b.png", Kind::Member, "a#b.png", ""},
      {"images/%2e/a.png", Kind::Member, "images/a.png", ""},
      {"images/x/%2E%2e/a.png", Kind::Member, "images/a.png", ""},
      {"Images/A.PNG", Kind::Member, "Images/A.PNG", ""},
      {"images//a.png", Kind::Member, "images//a.png", ""},
      {"images/.", Kind::Member, "images/", ""},
      {"images/x/..", Kind::Member, "images/", ""},
      {"?v=1", Kind::NoMember, "", ""},
      {"a/..", Kind::NoMember, "", ""},
      {"../a.png", Kind::NoMember, "", ""},
      {"images/../../a.png", Kind::NoMember, "", ""},
      {"%2e%2e/a.png", Kind::NoMember, "", ""},
      {"", Kind::NotMember, "", ""},
      {"#shape", Kind::NotMember, "", ""},
      {"data:image/png;base64,AAAA", Kind::NotMember, "", ""},
      {"DATA:,x", Kind::NotMember, "", ""},
      {"https://example.com/a.png", Kind::NotMember, "", ""},
      {"file:///etc/passwd", Kind::NotMember, "", ""},
      {"x-y+z.1:whatever", Kind::NotMember, "", ""},
      {"//example.com/a.png", Kind::NotMember, "", ""},
      {"1a:b.png", Kind::Member, "1a:b.png", ""},
      {"images/a:b.png", Kind::Member, "images/a:b.png", ""},
  };
  for (const Case& c : cases) {
    const MemberUrl want{c.kind, std::string(c.name), std::string(c.fragment)};
    EXPECT_EQ(resolve_member_url(c.url), want) << c.url;
  }
}

}  // namespace
}  // namespace tavrel::archive
