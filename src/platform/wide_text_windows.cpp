#include "platform/wide_text_windows.h"

#include "base/utf8.h"

namespace tavrel::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_lead_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_trail_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Calls `emit` with each code point of `text`; an unpaired surrogate is
// passed on as its own value.
template <class Emit>
void for_each_code_point(std::wstring_view text, Emit emit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = static_cast<char16_t>(text[i]);
    if (is_lead_surrogate(c) && i + 1 < text.size()) {
      const char32_t next = static_cast<char16_t>(text[i + 1]);
      if (is_trail_surrogate(next)) {
        emit(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    emit(c);
  }
}

void append_utf16(std::wstring& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  }
}

// The generalised UTF-8 sequence at the start of `bytes` (surrogates
// allowed): its length and value, or length 0 when it is invalid.
std::size_t wtf8_sequence(std::string_view bytes, char32_t* code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned b0 = byte(0);
  if (b0 < 0x80) {
    *code_point = b0;
    return 1;
  }
  std::size_t length;
  char32_t value;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned b = byte(i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  *code_point = value;
  return length;
}

}  // namespace

std::string to_wtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t c) {
    // append_utf8 encodes a surrogate value like any other, which is WTF-8.
    append_utf8(out, c);
  });
  return out;
}

std::string to_utf8_lossy(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t c) {
    append_utf8(out, is_lead_surrogate(c) || is_trail_surrogate(c) ? kReplacement : c);
  });
  return out;
}

std::wstring from_wtf8(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t c = 0;
    std::size_t n = wtf8_sequence(bytes, &c);
    if (n == 0) {
      c = kReplacement;
      n = 1;
    }
    append_utf16(out, c);
    bytes.remove_prefix(n);
  }
  return out;
}

}  // namespace tavrel::platform
