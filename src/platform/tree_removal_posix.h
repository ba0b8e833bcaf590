// The removal of a folder with everything in it, in the few calls that a
// signal handler may make (open, getdents64, unlinkat, close; no allocation),
// so that an interruption and the guardian of a killed run remove what a
// conversion's child left in its private folder, as the normal end does.
#pragma once

namespace tavrel::platform {

// Removes what is at `path`: a folder with all it holds, links removed and
// never followed, or a file. Returns 0, also when nothing was there, or the
// first error number met. A folder more than kDeepestTree folders down is
// left (with the folders above it).
int remove_tree_now(const char* path);

inline constexpr int kDeepestTree = 32;

}  // namespace tavrel::platform
