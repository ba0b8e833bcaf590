/*
 * Resolves a URL found in the book to the name of an archive member. Empty, fragment-only, "//"
 * and scheme URLs return early with a default result. Otherwise the query and fragment are cut
 * off, dot segments are resolved against the archive's root, and only then is the joined path
 * percent-decoded and made valid UTF-8.
 */
#include "archive/member_url.h"

#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavrel::archive {
namespace {

// "scheme:" at the start, as URLs define a scheme.
bool has_scheme(std::string_view url) {
  if (url.empty() || !is_ascii_alpha(url[0])) return false;
  for (const char c : url.substr(1)) {
    if (c == ':') return true;
    // A character no scheme can hold ends the search, so the colon in "images/a:b.png" does not
    // count: the slash comes first.
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || ascii_lower(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
  const std::string s = ascii_lower(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text; otherwise the "%" is kept as it stands, so "%41" gives
    // "A" while "%4" and "%zz" stay unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

MemberUrl resolve_member_url(std::string_view url) {
  if (url.empty() || url.front() == '#' || url.starts_with("//") || has_scheme(url)) return {};
  const std::size_t hash = url.find('#');
  // Keeps its "#", and is passed on without decoding.
  const std::string_view fragment = hash == std::string_view::npos ? "" : url.substr(hash);
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (path.starts_with('/')) path.remove_prefix(1);

  // The segments between slashes; a dot segment at the end leaves the path
  // ending in "/", as URLs resolve it.
  std::vector<std::string_view> segments;
  bool ends_in_slash = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash - start);
    const bool last = slash == std::string_view::npos;
    if (is_double_dot(segment)) {
      // Climbing above the root names no member: "a/../../b" empties the list at the first ".."
      // and returns at the second.
      if (segments.empty()) return {.kind = MemberUrl::Kind::NoMember, .name = {}, .fragment = {}};
      segments.pop_back();
      // True only for a final dot segment: "a/b/.." leaves "a" and becomes "a/". A plain "a/b/"
      // needs no flag, since its empty last segment already joins to a trailing slash.
      ends_in_slash = last;
    } else if (is_single_dot(segment)) {
      ends_in_slash = last;
    } else {
      segments.push_back(segment);
      ends_in_slash = false;
    }
    if (last) break;
    start = slash + 1;
  }
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) joined += '/';
    joined += segments[i];
  }
  if (joined.empty())
    return {.kind = MemberUrl::Kind::NoMember, .name = {}, .fragment = {}};  // the root itself
  if (ends_in_slash) joined += '/';
  // Decoding after the split means an encoded slash separates no segments: "a%2Fb" is one segment
  // and gives the name "a/b".
  return {.kind = MemberUrl::Kind::Member,
          .name = decode_utf8_lossy(percent_decode(joined)),
          .fragment = std::string(fragment)};
}

}  // namespace tavrel::archive
