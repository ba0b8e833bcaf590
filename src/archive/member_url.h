// Which archive member a URL of the book stylesheet names. The stylesheet
// sits at the root of the archive, so a relative URL counts from there; the
// URL is percent-encoded, the member names are not.
//
//   resolve_member_url("./fonts/My%20Font.ttf?v=2")  // member "fonts/My Font.ttf"
//   resolve_member_url("data:image/png;base64,...")  // not a member: left alone
#pragma once

#include <string>
#include <string_view>

namespace tavrel::archive {

struct MemberUrl {
  enum class Kind {
    NotMember,  // empty, data:, any other scheme or "//host", or a fragment only
    Member,     // `name` is the member to look up
    NoMember,   // a ".." climbs above the root, or the root itself is meant
  };
  Kind kind = Kind::NotMember;
  // For Member: the member name. "./" and ".." segments resolved (also in
  // their percent-encoded forms), a leading "/" dropped, any "?query" or
  // "#fragment" cut off, then percent-decoded; bytes that do not form UTF-8
  // become U+FFFD.
  std::string name;
  // For Member: the URL's "#fragment" as written (empty when it has none),
  // which points into the member and so belongs after its data: URI too.
  std::string fragment;

  bool operator==(const MemberUrl&) const = default;
};

// `url` is the URL as the stylesheet means it (CSS escapes decoded).
MemberUrl resolve_member_url(std::string_view url);

// "%XX" becomes its byte; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace tavrel::archive
