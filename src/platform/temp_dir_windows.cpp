// The directory that GetTempPathW names: from TMP, TEMP or USERPROFILE, the
// first set to a non-empty value, else the Windows directory.
#include <fmt/format.h>
#include <windows.h>

#include <string>

#include "base/path_quote.h"
#include "platform/files.h"
#include "platform/temp_dir.h"

namespace tavrel::platform {

Result<std::filesystem::path> temp_directory() {
  constexpr const char* kFailed = "failed to determine the temporary directory";
  std::wstring dir(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(dir.size()), dir.data());
    if (n == 0) return fail(os_error(static_cast<int>(::GetLastError())), kFailed);
    // Too small: n is then the size needed, the terminating NUL included.
    if (n < dir.size()) {
      dir.resize(n);
      break;
    }
    dir.resize(n);
  }
  // GetTempPathW names a directory without asking whether it is one.
  std::filesystem::path path(dir);
  const auto unusable = [&](DWORD error) {
    return fail(os_error(static_cast<int>(error)),
                fmt::format("failed to use the temporary directory {}", quoted(path)));
  };
  const DWORD attributes = ::GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return unusable(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return unusable(ERROR_DIRECTORY);
  return path;
}

}  // namespace tavrel::platform
