// The ZIP reader's words for what is wrong with an archive as a whole, as
// libzip (which the reader replaced) said them; messages about one member
// name it and are written where they arise.
#pragma once

#include <string_view>

namespace tavrel::zip {

inline constexpr std::string_view kNotAZipArchive = "Not a zip archive";
inline constexpr std::string_view kInconsistent = "Zip archive inconsistent";
inline constexpr std::string_view kMultiDisk = "Multi-disk zip archives not supported";
inline constexpr std::string_view kPrematureEnd = "Premature end of file";
inline constexpr std::string_view kCrcError = "CRC error";
inline constexpr std::string_view kInvalidData = "Compressed data invalid";

}  // namespace tavrel::zip
