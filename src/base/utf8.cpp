/*
 * Checks, decodes and repairs UTF-8, and encodes code points into it. valid_prefix is the one
 * judge of validity: utf8_sequence_length and utf8_invalid_length both read its result, one for
 * whole sequences and one for broken ones. utf8_find_invalid steps over whole sequences to the
 * first broken one, and the strict check and the lossy decoder build on that offset. Encoding goes
 * through append_utf8, which the UTF-16 conversion shares.
 */
#include "base/utf8.h"

#include <fmt/format.h>

namespace tavrel {
namespace {

// Bounds of the second byte of a sequence by its lead byte (Unicode Table 3-7);
// every later byte lies in 80..BF.
struct Lead {
  int length;
  unsigned char low, high;
};

Lead lead_of(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  // C0 and C1 are left out because they could only encode values below 0x80, which have a one-byte
  // form.
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  // A second byte below A0 would encode a value under 0x800, which fits in two bytes.
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  // Stopping at 9F keeps out the surrogates U+D800..U+DFFF.
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  // Stopping at 8F keeps the value within U+10FFFF.
  if (b == 0xF4) return {4, 0x80, 0x8F};
  // Length 0 marks a byte that cannot start a sequence: a stray continuation byte, C0, C1 or
  // F5..FF.
  return {0, 0, 0};
}

// Number of bytes of `s` that form a valid prefix of a sequence (the lead byte
// included), and whether that prefix is a whole sequence.
std::size_t valid_prefix(std::string_view s, bool* complete) {
  // Reads the first byte unchecked, so `s` must not be empty.
  const auto b0 = static_cast<unsigned char>(s[0]);
  const Lead lead = lead_of(b0);
  *complete = false;
  if (lead.length == 0) return 0;
  if (lead.length == 1) {
    *complete = true;
    return 1;
  }
  std::size_t n = 1;
  for (int i = 1; i < lead.length; ++i) {
    if (n >= s.size()) return n;
    const auto b = static_cast<unsigned char>(s[n]);
    const unsigned char low = i == 1 ? lead.low : 0x80;
    const unsigned char high = i == 1 ? lead.high : 0xBF;
    // The offending byte is not counted, so it can start the next sequence: E2 28 gives 1, and 28
    // is then read as "(".
    if (b < low || b > high) return n;
    ++n;
  }
  *complete = true;
  return n;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, char32_t* code_point) {
  bool complete = false;
  const std::size_t n = valid_prefix(bytes, &complete);
  if (!complete) return 0;
  if (code_point != nullptr) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    // Keeps the payload bits of the lead byte; each later byte adds six. E2 82 AC goes 0x2, 0x82,
    // 0x20AC.
    char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < n; ++i)
      cp = (cp << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    *code_point = cp;
  }
  return n;
}

std::size_t utf8_invalid_length(std::string_view bytes) {
  bool complete = false;
  const std::size_t n = valid_prefix(bytes, &complete);
  // A byte that cannot lead still counts as one, so that callers always move forward.
  return n == 0 ? 1 : n;
}

std::size_t utf8_find_invalid(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence_length(bytes.substr(i), nullptr);
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view bytes) {
  return utf8_find_invalid(bytes) == std::string_view::npos;
}

Status validate_utf8(std::string_view bytes) {
  const std::size_t i = utf8_find_invalid(bytes);
  if (i == std::string_view::npos) return {};
  const std::size_t bad = utf8_invalid_length(bytes.substr(i));
  const auto lead = static_cast<std::size_t>(lead_of(static_cast<unsigned char>(bytes[i])).length);
  // Incomplete means that the input ended inside a sequence that was valid so far: "a" E2 82 has i
  // = 1, bad = 2 and lead = 3. A byte such as FF has lead 0 and falls through to the invalid case.
  if (i + bad >= bytes.size() && bad < lead)
    return fail(fmt::format("incomplete utf-8 byte sequence from index {}", i));
  return fail(fmt::format("invalid utf-8 sequence of {} bytes from index {}", bad, i));
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::size_t bad = utf8_find_invalid(bytes);
  if (bad == std::string_view::npos) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  while (bad != std::string_view::npos) {
    out.append(bytes.substr(0, bad)).append("\xEF\xBF\xBD");
    // The view is cut past the bad bytes, so the next offset counts from the new start.
    bytes.remove_prefix(bad + utf8_invalid_length(bytes.substr(bad)));
    bad = utf8_find_invalid(bytes);
  }
  out.append(bytes);
  return out;
}

// Does no range check: the caller must pass a code point up to 0x10FFFF that is not a surrogate.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string ascii_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    if (static_cast<unsigned char>(text.front()) < 0x80) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    std::size_t n = utf8_sequence_length(text, nullptr);
    if (n == 0) n = utf8_invalid_length(text);
    out += '?';
    text.remove_prefix(n);
  }
  return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000)
        return std::nullopt;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment consumes the low
      // surrogate, so the loop does not meet it as an unpaired one.
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      return std::nullopt;
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace tavrel
