// The process environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::platform {

// The variable's value as bytes, or nothing when it is unset.
std::optional<std::string> get_env(const std::string& name);

}  // namespace tavrel::platform
