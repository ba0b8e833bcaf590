/*
 * Lists folders, creates them and reads change times through the wide-character Win32 calls, with
 * no state kept between calls. Listing takes kinds from the search data itself, without a further
 * call per entry. Creating tries each prefix of the path in turn and lets a last look at the
 * attributes decide whether it worked.
 */
#include <windows.h>

#include <memory>

#include "platform/folders.h"
#include "platform/last_error_windows.h"

namespace tavrel::platform {
namespace {

struct FindCloser {
  void operator()(HANDLE h) const { ::FindClose(h); }
};

}  // namespace

Result<std::vector<FolderEntry>> list_folder(const Path& path) {
  WIN32_FIND_DATAW data;
  const Path pattern = path / L"*";
  const HANDLE first =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
  if (first == INVALID_HANDLE_VALUE) {
    // The root of an empty drive has no "." entry to match, so finding nothing means an empty
    // folder.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>{};
    return last_error();
  }
  // Wrapped only after the check: INVALID_HANDLE_VALUE is not null, so the deleter would run on
  // it.
  std::unique_ptr<void, FindCloser> search(first);
  std::vector<FolderEntry> entries;
  do {
    const std::wstring name = data.cFileName;
    // In a do-while loop, continue still evaluates the condition, so the search moves on.
    if (name == L"." || name == L"..") continue;
    FolderEntry found{.name = Path(name)};
    found.hidden = name.starts_with(L'.') || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A junction or a link to a folder is not walked into: it could lead
      // back up.
      found.kind = link ? FileKind::Other : FileKind::Directory;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
      found.kind = FileKind::Other;
    } else {
      found.kind = FileKind::Regular;
    }
    entries.push_back(std::move(found));
  } while (::FindNextFileW(first, &data));
  // FindNextFileW returns false at the end and on failure alike; the error code tells which.
  if (::GetLastError() != ERROR_NO_MORE_FILES) return last_error();
  return entries;
}

Status create_folders(const Path& path) {
  // A run of several books asks for each book's folder, mostly there already.
  const DWORD there = ::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it is ruled out
  // first.
  if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  const std::wstring& text = path.native();
  // "C:\a\b" yields "C:", which is skipped, then "C:\a" and "C:\a\b".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != L'/' && text[i] != L'\\') continue;
    const std::wstring so_far = text.substr(0, i);
    // A drive ("C:"), a share's start ("\\server") or nothing: not to create.
    if (so_far.empty() || so_far.back() == L':' || so_far == L"." || so_far == L".." ||
        so_far.find_first_not_of(L"\\/") == std::wstring::npos)
      continue;
    if (::CreateDirectoryW(so_far.c_str(), nullptr)) continue;
    const DWORD e = ::GetLastError();
    // Access can be denied for a folder that already exists, so the walk goes on, and the check
    // after the loop reports a path that is still absent.
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_ACCESS_DENIED) continue;
    return fail(os_error(static_cast<int>(e)));
  }
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail(os_error(ERROR_DIRECTORY));
  return {};
}

Result<std::int64_t> modification_time(const Path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return last_error();
  // Widened before the shift, since DWORD has only 32 bits: high 1 and low 5 give 4294967301.
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
}

}  // namespace tavrel::platform
