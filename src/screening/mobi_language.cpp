#include "screening/mobi_language.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "input/language_tag.h"

namespace tavrel::screening {
namespace {

constexpr std::size_t kMobiHeaderOffset = 16;  // after the PalmDOC header
constexpr std::size_t kExthFlagsOffset = 0x80;
constexpr std::uint32_t kHasExth = 0x40;
constexpr std::uint32_t kLanguageRecord = 524;
// Kindle's primary writing mode: "horizontal-rl" is text that runs right to
// left. (527, the page progression direction, says which way the pages turn,
// not which way the text runs.)
constexpr std::uint32_t kWritingModeRecord = 525;

// The big-endian number of four bytes at `at`, when they are there.
std::optional<std::uint32_t> u32_at(std::string_view bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  return big_endian(bytes.substr(at, 4));
}

// The `n` bytes at `at`, or fewer where the bytes end.
std::string_view bytes_at(std::string_view bytes, std::size_t at, std::size_t n) {
  return at > bytes.size() ? std::string_view() : bytes.substr(at, n);
}

// The way text in the writing mode `value` runs along its lines: only
// "horizontal-rl" runs right to left; vertical lines run top to bottom,
// which is ltr.
std::optional<input::TextDirection> writing_mode_direction(std::string_view value) {
  if (value == "horizontal-rl") return input::TextDirection::Rtl;
  if (value == "horizontal-lr" || value == "vertical-rl" || value == "vertical-lr")
    return input::TextDirection::Ltr;
  return std::nullopt;
}

}  // namespace

input::DocumentLanguage mobi_language(ByteSource& input) {
  input::DocumentLanguage out;
  auto db = parse_palmdb(input);
  if (!db || db->type_creator != "BOOKMOBI" || db->records.empty()) return out;
  auto record = read_record(input, db->records.front(), kMaxMobiHeaderRecordSize);
  if (!record) return out;
  const std::string_view bytes = *record;
  if (bytes_at(bytes, kMobiHeaderOffset, 4) != "MOBI") return out;
  const auto header_length = u32_at(bytes, kMobiHeaderOffset + 4);
  const auto flags = u32_at(bytes, kExthFlagsOffset);
  if (!header_length || !flags || (*flags & kHasExth) == 0) return out;
  if (*header_length > bytes.size()) return out;
  const std::size_t exth = kMobiHeaderOffset + *header_length;
  if (bytes_at(bytes, exth, 4) != "EXTH") return out;
  const auto count = u32_at(bytes, exth + 8);
  if (!count) return out;
  std::size_t at = exth + 12;
  std::optional<input::TextDirection> writing_mode;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto type = u32_at(bytes, at);
    const auto length = u32_at(bytes, at + 4);
    if (!type || !length || *length < 8 || *length > bytes.size() - at) break;
    std::string_view data = bytes.substr(at + 8, *length - 8);
    while (!data.empty() && data.back() == '\0') data.remove_suffix(1);  // padding
    if (*type == kLanguageRecord && !out.language) out.language = input::language_tag(data);
    if (*type == kWritingModeRecord && !writing_mode) writing_mode = writing_mode_direction(data);
    at += *length;
  }
  if (out.language) {
    if (input::language_direction(*out.language) == input::TextDirection::Rtl)
      out.direction = input::TextDirection::Rtl;
  } else {
    out.direction = writing_mode;
  }
  return out;
}

}  // namespace tavrel::screening
