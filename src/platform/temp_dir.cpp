/*
 * Gets the temporary directory from the C++ library, whose error_code overload lets a failure
 * return as a Result.
 */
#include "platform/temp_dir.h"

#include <system_error>

#include "platform/files.h"

namespace tavrel::platform {

Result<std::filesystem::path> temp_directory() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(os_error(ec.value()), "failed to determine the temporary directory");
  return dir;
}

}  // namespace tavrel::platform
