/*
 * Paths hold bytes here, so the conversions just copy, except the lossy one, which decodes.
 */
#include "base/utf8.h"
#include "platform/path_text.h"

namespace tavrel::platform {

std::string path_to_bytes(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path path_from_bytes(std::string_view bytes) {
  // Nothing is validated: invalid UTF-8 stays intact for path_to_bytes to return.
  return std::filesystem::path(std::string(bytes));
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
  return decode_utf8_lossy(path.native());
}

std::filesystem::path path_for_child(const std::filesystem::path& path) { return path; }

}  // namespace tavrel::platform
