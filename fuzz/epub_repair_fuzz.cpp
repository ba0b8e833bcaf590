// Arbitrary bytes as an input EPUB: the repair either finds nothing to do,
// fails cleanly, or gives an archive that opens again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "input/calibre_repair.h"
#include "zip/archive_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto repaired = tavrel::input::repair(std::string(reinterpret_cast<const char*>(data), size));
  if (repaired && *repaired) {
    if ((*repaired)->repairs.empty()) std::abort();
    if (!tavrel::zip::ArchiveCopy::open((*repaired)->bytes)) std::abort();
  }
  return 0;
}
