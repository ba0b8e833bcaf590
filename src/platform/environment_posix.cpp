/*
 * Looks variables up with getenv and returns copies.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace tavrel::platform {

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // A copy, because a later setenv may invalidate getenv's pointer; a set but empty variable gives
  // "".
  return std::string(value);
}

}  // namespace tavrel::platform
