// Paths as the byte strings that the options, the messages and the child's
// arguments hold, and back. On POSIX these are the path's own bytes. Where
// paths are UTF-16 (Windows) they are WTF-8: UTF-8 in which an unpaired
// surrogate is encoded like any other code point, so that every path survives
// the round trip, even one that is not valid UTF-16.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrel::platform {

std::string path_to_bytes(const std::filesystem::path& path);
std::filesystem::path path_from_bytes(std::string_view bytes);

// The path as valid UTF-8 text: each part that is not valid in the system's
// path encoding (an invalid byte sequence, an unpaired surrogate) becomes one
// U+FFFD.
std::string path_to_utf8_lossy(const std::filesystem::path& path);

// Whether the shell expands wildcards (`*.epub`) in a program's arguments
// before the program starts, as every POSIX shell does; cmd and PowerShell
// leave that to the program.
#ifdef _WIN32
inline constexpr bool kShellExpandsWildcards = false;
#else
inline constexpr bool kShellExpandsWildcards = true;
#endif

// The path as a child process sees it, whose working state is not this
// process's: on Windows a drive-relative path ("D:book.epub", which counts
// from this process's current folder of drive D:, a state the child lacks)
// made absolute; any other path unchanged.
std::filesystem::path path_for_child(const std::filesystem::path& path);

}  // namespace tavrel::platform
