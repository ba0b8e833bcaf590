// The first block of a file as the driver reads it, for the screening tests.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "screening/screening.h"

namespace tavrel::screening::testing {

// The file's start, zero-filled.
inline std::array<char, kFirstBlockSize> first_block_of(std::string_view bytes) {
  std::array<char, kFirstBlockSize> block{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
  return block;
}

}  // namespace tavrel::screening::testing
