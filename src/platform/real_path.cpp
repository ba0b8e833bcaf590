// The part of real_path that is the same on every system: the walk up from
// the path to the folders that exist.
#include "platform/real_path.h"

#include <utility>
#include <vector>

#include "platform/folders.h"

namespace tavrel::platform {

Result<Path> real_path(const Path& path) {
  // The folders that exist are resolved; the names below them are not there
  // yet, and are appended as they are written.
  Path existing = path.lexically_normal();
  std::vector<Path> rest;  // innermost first
  for (;;) {
    if (existing.empty()) existing = ".";
    if (existing.filename().empty() && existing.has_relative_path()) {
      existing = existing.parent_path();  // a separator at the end
      continue;
    }
    bool missing = false;
    auto resolved = resolve_existing(existing, missing);
    if (resolved) {
      Path whole = std::move(*resolved);
      for (auto name = rest.rbegin(); name != rest.rend(); ++name) whole /= *name;
      return whole;
    }
    if (!missing || !existing.has_relative_path()) return fail(std::move(resolved.error()));
    rest.push_back(existing.filename());
    existing = existing.parent_path();
  }
}

}  // namespace tavrel::platform
