// The calling thread's last Windows error, as the failure of the call that
// set it.
#pragma once

#include <windows.h>

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::platform {

inline Failure last_error() { return fail(os_error(static_cast<int>(::GetLastError()))); }

}  // namespace tavrel::platform
