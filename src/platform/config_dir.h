// Where the user's configuration lives: $XDG_CONFIG_HOME (when it is an
// absolute path), else ~/.config, on POSIX; %APPDATA% on Windows. The entry
// finds the defaults file below it.
//
//   if (auto dir = user_config_dir()) read(*dir / "tavrel" / "options");
#pragma once

#include <filesystem>
#include <optional>

namespace tavrel::platform {

// Nothing when the environment names no such folder.
std::optional<std::filesystem::path> user_config_dir();

}  // namespace tavrel::platform
