// The general-purpose bits of a ZIP entry that the reader and the writer
// look at.
#pragma once

#include <cstdint>

namespace tavrel::zip {

inline constexpr std::uint16_t kEncryptedFlag = 0x1;
// Sizes and CRC follow the data instead of standing in the local header.
inline constexpr std::uint16_t kDataDescriptorFlag = 0x8;
// The name (and comment) are UTF-8; without it they are code page 437.
inline constexpr std::uint16_t kUtf8Flag = 0x800;

}  // namespace tavrel::zip
