/*
 * Opens, lists, creates and removes folders through Win32 calls. A Folder keeps no system handle
 * here: open checks that the path names a folder, and each later method joins names to the stored
 * path and asks the system afresh, so a folder renamed in between is no longer found. Listing
 * passes the attributes and reparse tag of each entry to entry_kind, which decides its kind and
 * whether it is a link. Errors come from GetLastError, which has to be read before another system
 * call replaces it.
 */
#include "platform/folders_windows.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/folders.h"
#include "platform/handle_windows.h"
#include "platform/last_error_windows.h"
#include "platform/real_path.h"

namespace tavrel::platform {
namespace {

// A search handle must be closed with FindClose, not CloseHandle.
struct FindCloser {
  void operator()(HANDLE h) const { ::FindClose(h); }
};

// Either code means that nothing is there: the last name is missing, or a folder on the way to it.
bool name_not_found(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The final path of what `path` names, without the "\\?\" that the system
// puts in front; nothing when it cannot be opened (GetLastError says why).
std::optional<Path> final_path_of(const Path& path) {
  // No access rights are asked for, as only the name is queried; FILE_FLAG_BACKUP_SEMANTICS is
  // required to open a folder at all.
  const HANDLE h = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  const Handle handle(h);
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    // On success n leaves out the closing null and is below the size; when the buffer is too
    // small, n is the size needed with the null. So a 300-character path first returns 301, the
    // buffer grows to 301, and the next call returns 300.
    const DWORD n = ::GetFinalPathNameByHandleW(h, text.data(), static_cast<DWORD>(text.size()), 0);
    if (n == 0) return path;
    if (n < text.size()) {
      text.resize(n);
      break;
    }
    text.resize(n);
  }
  // The longer prefix is tested first, since the shorter one matches it too:
  // "\\?\UNC\server\share" becomes "\\server\share", and "\\?\C:\Books" becomes "C:\Books".
  if (text.starts_with(L"\\\\?\\UNC\\")) return Path(L"\\\\" + text.substr(8));
  if (text.starts_with(L"\\\\?\\")) return Path(text.substr(4));
  return Path(text);
}

}  // namespace

// The tag counts only when the reparse attribute is set; otherwise it is ignored. A junction gives
// Other with `link` true, a symbolic link to a file gives Regular with `link` true, and a cloud
// drive's folder that is no name surrogate gives Directory with `link` false.
FileKind entry_kind(DWORD attributes, DWORD reparse_tag, bool& link) {
  link = false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A symbolic link or a junction stands for another name, and a walk
    // into it could lead back up; a file on demand of a cloud drive, a
    // deduplicated or a compressed folder holds what it holds.
    link = IsReparseTagNameSurrogate(reparse_tag);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return link ? FileKind::Other : FileKind::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
  return FileKind::Regular;
}

Result<Folder> Folder::open(const Path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail(os_error(ERROR_DIRECTORY));
  return Folder(path, -1);
}

// Nothing to release: `handle_` stays -1 on Windows.
Folder::~Folder() = default;

Result<std::vector<FolderEntry>> Folder::entries() const {
  WIN32_FIND_DATAW data;
  const Path pattern = path_ / L"*";
  const HANDLE first =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
  if (first == INVALID_HANDLE_VALUE) {
    // The root of an empty drive has no "." or ".." to match, so the search finds nothing; that is
    // an empty folder, not a failure.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>{};
    return last_error();
  }
  std::unique_ptr<void, FindCloser> search(first);
  std::vector<FolderEntry> entries;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry found{.name = Path(name)};
    found.hidden = name.starts_with(L'.') || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    // dwReserved0 holds the reparse tag of a reparse point.
    found.kind = entry_kind(data.dwFileAttributes, data.dwReserved0, found.link);
    entries.push_back(std::move(found));
  } while (::FindNextFileW(first, &data));
  // FindNextFileW returns false at the end and on failure alike; a listing cut short by an error
  // is reported, not returned as complete.
  if (::GetLastError() != ERROR_NO_MORE_FILES) return last_error();
  return entries;
}

Result<Folder> Folder::open_subfolder(const Path& name) const { return open(path_ / name); }

FileKind Folder::kind_of(const Path& relative) const {
  const DWORD attributes = ::GetFileAttributesW((path_ / relative).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::None;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
}

Result<std::size_t> Folder::read_start(const Path& name, std::span<char> buffer) const {
  auto file = InputFile::open(path_ / name);
  if (!file) return fail(std::move(file.error()));
  return file->read_at(0, buffer);
}

Status create_folders(const Path& path) {
  // A run of several books asks for each book's folder, mostly there already.
  const DWORD there = ::GetFileAttributesW(path.c_str());
  if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  const std::wstring& text = path.native();
  // Each prefix ending before a separator, then the whole path, is made in turn: "C:\a\b" gives
  // "C:" (skipped), "C:\a" and "C:\a\b".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != L'/' && text[i] != L'\\') continue;
    const std::wstring so_far = text.substr(0, i);
    // A drive ("C:"), a share's start ("\\server") or nothing: not to create.
    if (so_far.empty() || so_far.back() == L':' || so_far == L"." || so_far == L".." ||
        so_far.find_first_not_of(L"\\/") == std::wstring::npos)
      continue;
    if (::CreateDirectoryW(so_far.c_str(), nullptr)) continue;
    const DWORD e = ::GetLastError();
    // A folder higher up may refuse creation although it exists, so a denial does not end the
    // loop; if the folder is really absent, the check after the loop reports it.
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
  // The high half is widened to 64 bits before the shift, which would otherwise overflow its 32
  // bits: high 1 and low 5 give 4'294'967'301.
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
}

Status remove_tree(const Path& path) {
  std::error_code error;
  // remove_all reports no error when nothing is at `path`, and it deletes links themselves, not
  // their targets.
  std::filesystem::remove_all(path, error);
  if (error) return fail(Error(error.message()));
  return {};
}

Result<Path> resolve_existing(const Path& path, bool& missing) {
  // When final_path_of returns nothing, no handle was opened, so no closing call comes between its
  // failure and GetLastError. `missing` is written on failure only.
  if (auto resolved = final_path_of(path)) return std::move(*resolved);
  const DWORD error = ::GetLastError();
  missing = name_not_found(error);
  return fail(os_error(static_cast<int>(error)));
}

}  // namespace tavrel::platform
