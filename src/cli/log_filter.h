// The TAVREL_LOG variable: comma-separated directives, each a bare level
// ("debug") or "target=level". A value that does not parse as a whole is
// ignored in favour of the default "warn", silently.
#pragma once

#include <optional>
#include <string>

#include "base/log.h"

namespace tavrel {

inline constexpr const char* kLogFilterVariable = "TAVREL_LOG";

LogFilter parse_log_filter(const std::optional<std::string>& value);

}  // namespace tavrel
