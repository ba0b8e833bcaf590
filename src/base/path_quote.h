// How every message shows a path: between double quotes, with the characters
// that would make it ambiguous or invisible escaped. Paths are byte strings on
// POSIX, where a byte that is not part of valid UTF-8 is shown as \xHH, and
// UTF-16 on Windows, where an unpaired surrogate is shown as \u{d800}.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrel {

std::string quote_path_bytes(std::string_view bytes);
std::string quote_path_utf16(std::u16string_view text);
std::string quoted(const std::filesystem::path& path);

}  // namespace tavrel
