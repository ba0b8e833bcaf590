/*
 * Hands native wide strings to the wide-text converters.
 */
#include "platform/path_text.h"
#include "platform/wide_text_windows.h"

namespace tavrel::platform {

std::string path_to_bytes(const std::filesystem::path& path) { return to_wtf8(path.native()); }

std::filesystem::path path_from_bytes(std::string_view bytes) {
  return std::filesystem::path(from_wtf8(bytes));
}

// A replaced surrogate cannot be recovered, so the result may not lead back to the file.
std::string path_to_utf8_lossy(const std::filesystem::path& path) {
  return to_utf8_lossy(path.native());
}

}  // namespace tavrel::platform
