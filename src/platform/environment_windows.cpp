#include <windows.h>

#include "platform/environment.h"
#include "platform/wide_text_windows.h"

namespace tavrel::platform {

// The value as WTF-8, so that a value that is no valid UTF-16 stays
// recognisable as invalid Unicode.
std::optional<std::string> get_env(const std::string& name) {
  const std::wstring wide_name = from_wtf8(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                              static_cast<DWORD>(value.size()));
    if (n == 0) {
      // 0 is also the length of a value that is set but empty.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return to_wtf8(value);
    }
    value.resize(n);  // n counts the terminating NUL here
  }
}

}  // namespace tavrel::platform
