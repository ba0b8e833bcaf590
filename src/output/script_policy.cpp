/*
 * Builds script-src from the scripts themselves: each non-empty element is cut to the text between
 * its tags, that text is hashed and written in Base64, and the joined sources replace the fixed
 * directive in a copy of kSecurityPolicy.
 */
#include "output/script_policy.h"

#include "base/sha256.h"

namespace tavrel::output {
namespace {

// 32 bytes in Base64: ten groups of three and two bytes with one "=".
std::string base64_of(const Sha256Digest& digest) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= digest.size(); i += 3) {
    const unsigned group = unsigned{digest[i]} << 16 | unsigned{digest[i + 1]} << 8 | digest[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 0x3f];
  }
  // The loop stops at i = 30; bytes 30 and 31 fill the top 16 of 24 bits, so three symbols carry
  // them and the padding makes 44 characters.
  const unsigned group = unsigned{digest[i]} << 16 | unsigned{digest[i + 1]} << 8;
  out += kAlphabet[(group >> 18) & 0x3f];
  out += kAlphabet[(group >> 12) & 0x3f];
  out += kAlphabet[(group >> 6) & 0x3f];
  out += '=';
  return out;
}

}  // namespace

std::string script_hash_source(std::string_view script_text) {
  return "'sha256-" + base64_of(sha256(script_text)) + "'";
}

std::string_view script_text_of(std::string_view element) {
  const std::size_t tag = element.find("<script");
  const std::size_t end = element.rfind("</script>");
  if (tag == std::string_view::npos || end == std::string_view::npos) return {};
  const std::size_t start = element.find('>', tag);
  // With the first ">" at 15 and the end tag at 7, the length below would wrap around.
  if (start == std::string_view::npos || start > end) return {};
  return element.substr(start + 1, end - start - 1);
}

std::string security_policy_admitting(std::span<const std::string_view> elements) {
  std::string sources;
  for (const std::string_view element : elements) {
    if (element.empty()) continue;
    if (!sources.empty()) sources += ' ';
    sources += script_hash_source(script_text_of(element));
  }
  if (sources.empty()) sources = "'none'";
  static constexpr std::string_view kFixedSources = "script-src 'unsafe-inline' data:;";
  std::string out(kSecurityPolicy);
  // kFixedSources must stay a literal part of kSecurityPolicy: were it not found, replace would
  // throw std::out_of_range.
  out.replace(out.find(kFixedSources), kFixedSources.size(), "script-src " + sources + ";");
  return out;
}

}  // namespace tavrel::output
