/*
 * Fills the buffer from the system-preferred generator, which takes a null algorithm handle; the
 * loop is there because BCryptGenRandom counts in a 32-bit ULONG and a span can be longer.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "base/internal_error.h"
#include "platform/random.h"

namespace tavrel::platform {

void random_bytes(std::span<unsigned char> out) {
  while (!out.empty()) {
    const auto n = static_cast<ULONG>(std::min<std::size_t>(out.size(), ULONG_MAX));
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out.data(), n, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      internal_error("the system's random generator failed");
    out = out.subspan(n);
  }
}

}  // namespace tavrel::platform
