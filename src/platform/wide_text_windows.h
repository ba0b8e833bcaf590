// Conversions between the UTF-16 of the Windows API and the WTF-8 byte
// strings the rest of the program holds (see path_text.h). Windows only.
#pragma once

#include <string>
#include <string_view>

namespace tavrel::platform {

// UTF-16 to WTF-8: an unpaired surrogate becomes its own three-byte sequence.
std::string to_wtf8(std::wstring_view text);
// WTF-8 (so also UTF-8) to UTF-16; a byte sequence that is no WTF-8 becomes
// U+FFFD, and an encoded surrogate pair becomes the pair again.
std::wstring from_wtf8(std::string_view bytes);
// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string to_utf8_lossy(std::wstring_view text);

}  // namespace tavrel::platform
