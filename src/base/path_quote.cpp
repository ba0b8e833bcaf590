/*
 * Turns a path into a quoted form by reading one code point at a time, from bytes or from UTF-16
 * units, and handing it to append_quoted, so that both encodings share one set of escapes. A byte
 * that decodes to nothing bypasses that step and is written in hexadecimal. Quotes and backslashes
 * in the path are themselves escaped, so an escape in the result can't be mistaken for the path's
 * own text.
 */
#include "base/path_quote.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "base/utf8.h"

namespace tavrel {
namespace {

bool is_printable(char32_t cp) {
  if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND)) return false;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return cp == U' ';
    default:
      return true;
  }
}

// One code point in its quoted form.
void append_quoted(std::string& out, char32_t cp) {
  switch (cp) {
    case U'\\':
      out += "\\\\";
      break;
    case U'"':
      out += "\\\"";
      break;
    case U'\'':
      out += "\\'";
      break;
    case U'\t':
      out += "\\t";
      break;
    case U'\r':
      out += "\\r";
      break;
    case U'\n':
      out += "\\n";
      break;
    case U'\0':
      out += "\\0";
      break;
    default:
      if (is_printable(cp))
        append_utf8(out, cp);
      else
        out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
  }
}

}  // namespace

std::string quote_path_bytes(std::string_view bytes) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp = 0;
    const std::size_t n = utf8_sequence_length(bytes.substr(i), &cp);
    if (n == 0) {
      // Just one byte is consumed, so a cut-off sequence E2 82 appears as \xE2\x82.
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    append_quoted(out, cp);
    i += n;
  }
  out += '"';
  return out;
}

std::string quote_path_utf16(std::u16string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // An unpaired surrogate is no printable character: it shows as \u{d800}.
    append_quoted(out, cp);
  }
  out += '"';
  return out;
}

std::string quoted(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& native = path.native();
  return quote_path_utf16(std::u16string(native.begin(), native.end()));
#else
  return quote_path_bytes(path.native());
#endif
}

}  // namespace tavrel
