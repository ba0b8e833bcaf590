// How every message shows a path: between double quotes, with the characters
// that would make it ambiguous or invisible escaped. Paths are byte strings on
// POSIX; a byte that is not part of valid UTF-8 is shown as \xHH.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrel {

std::string quote_path_bytes(std::string_view bytes);
std::string quoted(const std::filesystem::path& path);

}  // namespace tavrel
