// A walk of Windows folders: which reparse points it goes into, and the
// paths it resolves.
#include "platform/folders_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/folders.h"
#include "platform/path_text.h"
#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

// Tags that MinGW-w64's headers may lack, as Windows defines them.
constexpr DWORD kCloudFiles = 0x9000001A;    // IO_REPARSE_TAG_CLOUD (OneDrive's files on demand)
constexpr DWORD kDeduplicated = 0x80000013;  // IO_REPARSE_TAG_DEDUP
constexpr DWORD kAppExecutionAlias = 0x8000001B;

// The expected `link` follows the tag, not the mere presence of a reparse point: a cloud or
// deduplicated folder stays a Directory that a walk may enter, while a junction becomes Other.
TEST(FolderEntries, OnlyReparsePointsThatStandForAnotherNameAreLinks) {
  struct Case {
    const char* name;
    DWORD attributes;
    DWORD tag;
    FileKind kind;
    bool link;
  };
  // A junction carries the directory bit too, so attributes alone cannot tell it from a cloud
  // folder.
  constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const Case cases[] = {
      {"a folder", FILE_ATTRIBUTE_DIRECTORY, 0, FileKind::Directory, false},
      {"a file", FILE_ATTRIBUTE_ARCHIVE, 0, FileKind::Regular, false},
      {"a junction", kFolder, IO_REPARSE_TAG_MOUNT_POINT, FileKind::Other, true},
      {"a link to a folder", kFolder, IO_REPARSE_TAG_SYMLINK, FileKind::Other, true},
      {"a folder of a cloud drive", kFolder, kCloudFiles, FileKind::Directory, false},
      {"a deduplicated folder", kFolder, kDeduplicated, FileKind::Directory, false},
      {"a link to a file", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, FileKind::Regular,
       true},
      {"a file of a cloud drive", FILE_ATTRIBUTE_REPARSE_POINT, kCloudFiles, FileKind::Regular,
       false},
      {"an execution alias", FILE_ATTRIBUTE_REPARSE_POINT, kAppExecutionAlias, FileKind::Regular,
       false},
      {"a device", FILE_ATTRIBUTE_DEVICE, 0, FileKind::Other, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, so that a link reported for one row cannot leak into the next.
    bool link = false;
    EXPECT_EQ(entry_kind(c.attributes, c.tag, link), c.kind);
    EXPECT_EQ(link, c.link);
  }
}

TEST(FolderEntries, ADriveRelativePathIsMadeWholeForAChild) {
  // The current folder of the current drive: what the child would lack.
  wchar_t current[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, current), 2u);
  // For a current folder of C:\work this is "C:", and the path tested is "C:book.epub", which
  // Windows reads against that drive's current folder.
  const std::wstring drive(current, 2);
  EXPECT_EQ(path_for_child(drive + L"book.epub"), std::filesystem::path(current) / L"book.epub");
  for (const wchar_t* unchanged :
       {L"book.epub", L"C:\\Books\\a.epub", L"\\\\server\\share\\a.epub", L"sub\\a.epub"})
    EXPECT_EQ(path_for_child(unchanged), std::filesystem::path(unchanged));
}

// Neither "not yet" nor a.html is ever created, yet resolving must succeed. Only the last two
// names are compared, as the scratch folder's own path may change its spelling when resolved.
TEST(FolderEntries, TheRealPathOfAFolderToBeMade) {
  testing::ScratchDir dir;
  auto resolved = real_path(dir.path() / L"not yet" / L"a.html");
  ASSERT_TRUE(resolved) << resolved.error().message();
  EXPECT_EQ(resolved->filename(), L"a.html");
  EXPECT_EQ(resolved->parent_path().filename(), L"not yet");
}

}  // namespace
}  // namespace tavrel::platform
