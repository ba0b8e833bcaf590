// What a folder's entry is, from what FindFirstFileW tells of it, for the
// walk of folders_windows.cpp and its tests.
#pragma once

#include <windows.h>

#include "platform/files.h"

namespace tavrel::platform {

// The kind of an entry with `attributes`, and whether it is a link: a
// reparse point that stands for another name (IsReparseTagNameSurrogate:
// symbolic links, junctions). Any other reparse point is what it holds.
FileKind entry_kind(DWORD attributes, DWORD reparse_tag, bool& link);

}  // namespace tavrel::platform
