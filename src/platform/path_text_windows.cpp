/*
 * The text conversions go through the wide-text helpers; path_for_child has Windows resolve a
 * drive-relative path and returns its input if that fails.
 */
#include <windows.h>

#include "platform/path_text.h"
#include "platform/wide_text_windows.h"

namespace tavrel::platform {

std::string path_to_bytes(const std::filesystem::path& path) { return to_wtf8(path.native()); }

std::filesystem::path path_from_bytes(std::string_view bytes) {
  return std::filesystem::path(from_wtf8(bytes));
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
  return to_utf8_lossy(path.native());
}

std::filesystem::path path_for_child(const std::filesystem::path& path) {
  // "D:book.epub": a drive without the root after it.
  if (!path.has_root_name() || path.has_root_directory()) return path;
  const std::wstring& text = path.native();
  // A root name such as \\server has no drive letter to resolve.
  if (text.size() < 2 || text[1] != L':') return path;
  const DWORD needed = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD n = ::GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
  // On success n leaves out the NUL that needed counts: 18 against 19 for D:\books\book.epub. A
  // larger n means the result grew between the calls.
  if (n == 0 || n >= needed) return path;
  full.resize(n);
  return full;
}

}  // namespace tavrel::platform
