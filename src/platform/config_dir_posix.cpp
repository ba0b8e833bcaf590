#include "platform/config_dir.h"
#include "platform/environment.h"
#include "platform/path_text.h"

namespace tavrel::platform {

std::optional<std::filesystem::path> user_config_dir() {
  // The XDG base directory rules: a relative value is to be ignored.
  if (auto xdg = get_env("XDG_CONFIG_HOME"); xdg && xdg->starts_with('/'))
    return path_from_bytes(*xdg);
  if (auto home = get_env("HOME"); home && !home->empty())
    return path_from_bytes(*home) / ".config";
  return std::nullopt;
}

}  // namespace tavrel::platform
