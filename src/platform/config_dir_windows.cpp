/*
 * Takes the folder from APPDATA alone, with no fallback.
 */
#include "platform/config_dir.h"
#include "platform/environment.h"
#include "platform/path_text.h"

namespace tavrel::platform {

std::optional<std::filesystem::path> user_config_dir() {
  auto appdata = get_env("APPDATA");
  // Empty counts as unset: joining onto an empty path would give a relative one.
  if (!appdata || appdata->empty()) return std::nullopt;
  return path_from_bytes(*appdata);
}

}  // namespace tavrel::platform
