// The one step of real_path that each system takes its own way, for
// real_path.cpp and the two folders_*.cpp.
#pragma once

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::platform {

// The real path of `path`, which names something that exists; on failure,
// `missing` says whether it failed because nothing is there.
[[nodiscard]] Result<Path> resolve_existing(const Path& path, bool& missing);

}  // namespace tavrel::platform
