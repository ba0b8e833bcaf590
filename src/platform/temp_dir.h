// The system's temporary directory.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace tavrel::platform {

[[nodiscard]] Result<std::filesystem::path> temp_directory();

}  // namespace tavrel::platform
