// The Windows shell opens the file with the program that its extension is
// associated with (the default browser for .html), as `start` would, but
// without a command line for cmd.exe to read: the path is the file to open
// and nothing else.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <objbase.h>
#include <shellapi.h>

#include <system_error>

#include "platform/browser.h"
#include "platform/files.h"
#include "platform/last_error_windows.h"

namespace tavrel::platform {

Status open_in_browser(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) return fail(os_error(error.value()));
  // The shell may hand the file to a program through COM.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = absolute.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL shown = ::ShellExecuteExW(&info);
  const DWORD last = ::GetLastError();
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (!shown) return fail(os_error(static_cast<int>(last)), "the Windows shell could not open it");
  return {};
}

}  // namespace tavrel::platform
