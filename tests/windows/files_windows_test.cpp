// Replacing and moving files on Windows, and the output written through them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/output_file.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ScratchDir;

// A document as the rewrite gives it, the head text after its head start tag.
constexpr std::string_view kDocument = "<html><head>HEAD</head><body>b</body></html>";
// The output gains a doctype line that the callback never wrote, so comparing with this also shows
// that the text passed through the output layer.
constexpr std::string_view kWritten =
    "<!DOCTYPE html>\n<html><head>HEAD</head><body>b</body></html>";

// Binary mode keeps line ends as they are on disk, so a stray CR LF conversion would show up in a
// comparison.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Directory order is unspecified, hence the sort. Comparing the full list also catches temporary
// files left behind.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(path_to_bytes(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// For a path that cannot be queried the system returns a value with every bit set, so a test of
// single bits needs a file that exists.
DWORD attributes(const fs::path& path) { return ::GetFileAttributesW(path.c_str()); }

TEST(WindowsFiles, SameFileSeesThroughSpellingsAndHardLinks) {
  ScratchDir dir;
  const fs::path base(dir.path());
  const fs::path a = dir.write("a.epub", "a");
  // The content equals that of the first file, so a comparison by content would wrongly call them
  // the same.
  const fs::path other = dir.write("other.epub", "a");
  fs::create_directory(base / "sub");
  ASSERT_TRUE(::CreateHardLinkW((base / "link.epub").c_str(), a.c_str(), nullptr));

  // Covers a change of case, dot components, a forward slash and a second hard link; all of them
  // lead to one file on disk.
  for (const fs::path& spelling :
       {a, base / "A.EPUB", base / "." / "a.epub", base / "sub" / ".." / "a.epub",
        fs::path(path_to_bytes(base) + "/a.epub"), base / "link.epub"})
    EXPECT_TRUE(same_file(spelling, a)) << path_to_bytes(spelling);
  EXPECT_FALSE(same_file(other, a));
  EXPECT_FALSE(same_file(base / "missing.epub", a));
  // A path that leads to no file is not the same as anything, not even as itself.
  EXPECT_FALSE(same_file(base / "missing.epub", base / "missing.epub"));
}

TEST(WindowsFiles, FileStatusTellsKindsAndLinks) {
  ScratchDir dir;
  const fs::path base(dir.path());
  const fs::path file = dir.write("a.html", "a");

  struct Case {
    fs::path path;
    FileKind kind;
  };
  // A missing file, or even a missing parent folder, is a successful answer of None and not an
  // error. NUL opens but is neither a file nor a folder.
  for (const Case& c :
       {Case{base / "missing.html", FileKind::None},
        Case{base / "no-dir" / "a.html", FileKind::None}, Case{file, FileKind::Regular},
        Case{base, FileKind::Directory}, Case{"NUL", FileKind::Other}}) {
    auto status = file_status(c.path);
    ASSERT_TRUE(status) << path_to_bytes(c.path) << ": " << status.error().message();
    EXPECT_EQ(status->kind, c.kind) << path_to_bytes(c.path);
  }
  // The count includes the name itself, so it starts at 1 and the hard link raises it to 2.
  EXPECT_EQ(file_status(file)->links, 1u);
  ASSERT_TRUE(::CreateHardLinkW((base / "b.html").c_str(), file.c_str(), nullptr));
  EXPECT_EQ(file_status(file)->links, 2u);
}

TEST(WindowsFiles, MoveToFreeNameNeverReplaces) {
  ScratchDir dir;
  const fs::path base(dir.path());
  const fs::path from = dir.write("from", "new");
  const fs::path taken = dir.write("taken.html", "old");

  EXPECT_TRUE(name_taken(taken));
  EXPECT_FALSE(name_taken(base / "free.html"));
  // There are two levels of result: an error for a real failure, and a plain false when the name
  // is taken. Here the call has to succeed and answer false, with both files untouched.
  auto moved = move_to_free_name(from, taken);
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_FALSE(*moved);
  EXPECT_EQ(read_text(taken), "old");
  EXPECT_EQ(read_text(from), "new");
  // Names differ from a file's own only in case are taken as well.
  moved = move_to_free_name(from, base / "TAKEN.html");
  // The earlier checks of the content still hold only if this call also leaves the source in
  // place, as the last move needs it.
  ASSERT_TRUE(moved);
  EXPECT_FALSE(*moved);

  moved = move_to_free_name(from, base / "free.html");
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_TRUE(*moved);
  EXPECT_EQ(read_text(base / "free.html"), "new");
  // The source name is gone, so this was a move and not a copy.
  EXPECT_FALSE(name_taken(from));
  // 80 is the Windows code ERROR_FILE_EXISTS.
  EXPECT_THAT(name_taken_error().message(), ::testing::EndsWith("(os error 80)"));
}

TEST(WindowsFiles, ReplaceFileSwapsInOneStepAndSyncWorks) {
  ScratchDir dir;
  const fs::path base(dir.path());
  const fs::path old_file = dir.write("out.html", "old");
  // The new file is made in the target's own folder, so the later replacement stays on one volume.
  auto unique = create_unique_file(base, ".out.html.tavrel-");
  ASSERT_TRUE(unique) << unique.error().message();
  EXPECT_THAT(path_to_bytes(unique->path.filename()), ::testing::StartsWith(".out.html.tavrel-"));
  // The prefix has 17 characters and the random ending 6.
  EXPECT_EQ(path_to_bytes(unique->path.filename()).size(), 17u + 6u);
  ASSERT_TRUE(unique->file.write_all("new"));
  ASSERT_TRUE(unique->file.sync());
  // Closed before the replacement, since an open handle of our own could block the rename.
  ASSERT_TRUE(unique->file.close());

  auto replaced = replace_file(unique->path, old_file);
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_TRUE(*replaced);
  EXPECT_EQ(read_text(old_file), "new");
  // The temporary name has to be gone after the swap, leaving just the target.
  EXPECT_EQ(names_in(base), std::vector<std::string>{"out.html"});
}

TEST(WindowsFiles, UniqueNamesKeepEveryCharacterOfThePrefix) {
  ScratchDir dir;
  // "é" and "日" in UTF-8. (Wine cannot store an unpaired surrogate.)
  const std::string prefix = ".\xC3\xA9\xE6\x97\xA5.tavrel-";
  auto unique = create_unique_file(fs::path(dir.path()), prefix);
  ASSERT_TRUE(unique) << unique.error().message();
  const std::wstring name = unique->path.filename().native();
  // Counted in UTF-16 units the prefix is 11 long, though it has 14 bytes in UTF-8: the two
  // non-ASCII characters take 2 and 3 bytes but one unit each.
  EXPECT_EQ(name.substr(0, 11), L".\u00e9\u65e5.tavrel-");
}

TEST(WindowsFiles, ResolveLinksGivesWhereTheSystemEndsUp) {
  ScratchDir dir;
  const fs::path base(dir.path());
  const fs::path file = dir.write("a.html", "a");
  // The dot and the capitals differ from the stored spelling, so returning the input unchanged
  // would fail the filename check below.
  auto resolved = resolve_links(base / "." / "A.HTML");
  ASSERT_TRUE(resolved) << resolved.error().message();
  EXPECT_TRUE(same_file(*resolved, file));
  EXPECT_EQ(resolved->filename(), "a.html");  // the name as it is stored
  // Nothing there: the path itself, to be created.
  resolved = resolve_links(base / "new.html");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, base / "new.html");
}

// Runs the whole output path with a callback that cannot fail, so any error comes from the file
// handling.
Status write(const fs::path& path, bool force) {
  return output::write_output(path, force, [](ByteSink& out) -> Status {
    out.write(kDocument);
    return {};
  });
}

TEST(WindowsOutput, WithoutForceTheNameIsTakenOnlyWhileFree) {
  ScratchDir dir;
  const fs::path base(dir.path());
  // An accented letter and a space in the name show that it reaches the disk unchanged.
  const fs::path out = base / path_from_bytes("b\xC3\xA9 k.epub.html");
  ASSERT_TRUE(write(out, false));
  EXPECT_EQ(read_text(out), kWritten);
  EXPECT_EQ(names_in(base), std::vector<std::string>{"b\xC3\xA9 k.epub.html"});

  // The same call now finds its own earlier output, and the message must point to the option that
  // overrides it.
  auto again = write(out, false);
  ASSERT_FALSE(again);
  EXPECT_THAT(again.error().message(), HasSubstr("already exists; use tavrel -f"));
  auto missing_dir = write(base / "no-dir" / "a.html", false);
  ASSERT_FALSE(missing_dir);
  EXPECT_THAT(missing_dir.error().message(), HasSubstr("failed to open output file"));
  // Neither refusal may leave a temporary file or create the missing folder.
  EXPECT_EQ(names_in(base), std::vector<std::string>{"b\xC3\xA9 k.epub.html"});
}

TEST(WindowsOutput, ForceReplacesAndKeepsTheOldAttributes) {
  ScratchDir dir;
  const fs::path base(dir.path());
  const fs::path out = dir.write("a.html", "old");
  // Hidden is an attribute a newly created file would not have, so finding it afterwards proves
  // that it was carried over.
  ASSERT_TRUE(::SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  auto written = write(out, true);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(read_text(out), kWritten);
  // Masked, because the file system may set other bits of its own.
  EXPECT_EQ(attributes(out) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_EQ(names_in(base), std::vector<std::string>{"a.html"});

  // A new name with -f is simply created.
  ASSERT_TRUE(write(base / "new.html", true));
  EXPECT_EQ(read_text(base / "new.html"), kWritten);
}

TEST(WindowsOutput, ForceWritesInPlaceOnlyWhereNoRenameCanReplace) {
  ScratchDir dir;
  const fs::path base(dir.path());
  // A second name keeps the old content: the named file is replaced.
  const fs::path linked = dir.write("linked.html", "old");
  // Writing in place would change the content under both names; a rename detaches just the one
  // that was given.
  ASSERT_TRUE(::CreateHardLinkW((base / "other-name.html").c_str(), linked.c_str(), nullptr));
  ASSERT_TRUE(write(linked, true));
  EXPECT_EQ(read_text(linked), kWritten);
  EXPECT_EQ(read_text(base / "other-name.html"), "old");

  // Open in a reader that shares writing but not deletion.
  const fs::path held = dir.write("held.html", "old");
  // Without FILE_SHARE_DELETE in the share mode, no rename can replace the file while this handle
  // is open, which forces the fallback of writing into it.
  const HANDLE reader =
      ::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // Only once the new document is complete: one that fails leaves the old.
  auto failed = output::write_output(held, true, [](ByteSink& out) -> Status {
    out.write("<html><head>");
    return fail("no mimetype for extension webp");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "no mimetype for extension webp");
  EXPECT_EQ(read_text(held), "old");
  auto written = write(held, true);
  ::CloseHandle(reader);
  // Checked after the handle is closed, so a failing assertion does not leave it open and block
  // the removal of the directory.
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(read_text(held), kWritten);

  // Read-only: never replaced by a writable file. Windows refuses to open it
  // for writing; Wine run as root opens it all the same and writes in place.
  const fs::path read_only = dir.write("read-only.html", "old");
  ASSERT_TRUE(::SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(may_replace(read_only));
  // Both outcomes pass: a refusal must leave the old text, while a success is accepted without
  // looking at the content.
  if (auto refused = write(read_only, true); !refused) {
    EXPECT_THAT(refused.error().message(), HasSubstr("failed to open output file"));
    EXPECT_EQ(read_text(read_only), "old");
  }
  // Holds in both cases, since writing in place keeps the attributes. The attribute is cleared
  // afterwards so that the directory can be deleted.
  EXPECT_NE(attributes(read_only) & FILE_ATTRIBUTE_READONLY, 0u);
  ::SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);

  // A device is written into.
  auto to_device = write("NUL", true);
  EXPECT_TRUE(to_device) << to_device.error().message();
  // The listing also shows that writing to NUL created no file and left no temporary one.
  EXPECT_EQ(names_in(base), (std::vector<std::string>{"held.html", "linked.html", "other-name.html",
                                                      "read-only.html"}));
}

// A scanner's handle without delete sharing, held for `held_ms` on a thread
// of its own, as an indexer holds a fresh file.
class LockedFor {
 public:
  // The file is opened on the calling thread, so the lock is in place once the constructor
  // returns; only the wait and the close run in the background.
  LockedFor(const fs::path& path, DWORD held_ms) {
    handle_ = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    thread_ = std::thread([this, held_ms] {
      ::Sleep(held_ms);
      ::CloseHandle(handle_);
    });
  }
  // Blocks until the hold time has passed, so the handle is closed before the scratch directory
  // goes.
  ~LockedFor() { thread_.join(); }
  // Tests assert this first, because without the lock they would pass without proving anything.
  bool locked() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
  std::thread thread_;
};

TEST(WindowsFiles, ADeleteOrAMoveWaitsForAPassingLock) {
  ScratchDir dir;
  const fs::path file = dir.write("scanned.htmlz", "PK");
  {
    // 300 ms is well below the time for which a delete keeps trying, so the removal should succeed
    // once the handle closes.
    LockedFor lock(file, 300);
    ASSERT_TRUE(lock.locked());
    const Status removed = remove_file(file);
    EXPECT_TRUE(removed) << removed.error().message();
  }
  EXPECT_FALSE(fs::exists(file));

  const fs::path from = dir.write(".out.tavrel-abcdef", "new");
  const fs::path to = dir.write("out.html", "old");
  {
    // Here the target is locked and not the source, as when a scanner still reads the old output.
    LockedFor lock(to, 300);
    ASSERT_TRUE(lock.locked());
    auto replaced = replace_file(from, to);
    ASSERT_TRUE(replaced) << replaced.error().message();
    // True means the rename itself went through after the wait, so no fallback was needed.
    EXPECT_TRUE(*replaced);
  }
  EXPECT_EQ(read_text(to), "new");
}

TEST(WindowsFiles, ALockThatStaysFailsTheDeleteAfterAboutASecond) {
  ScratchDir dir;
  const fs::path file = dir.write("held.htmlz", "PK");
  // Held for much longer than the retries last. The destructor still waits out the rest, so this
  // test takes about three seconds, and the directory, declared earlier, is removed after that.
  LockedFor lock(file, 3000);
  ASSERT_TRUE(lock.locked());
  const auto start = std::chrono::steady_clock::now();
  const Status removed = remove_file(file);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(removed);
  // The caller sees the system's own error for the lock, not a general message about a timeout.
  EXPECT_EQ(removed.error().message(), os_error(ERROR_SHARING_VIOLATION).message());
  // The lower bound proves that it retried, the upper one that it gave up before the lock ended at
  // 3000 ms.
  EXPECT_GE(waited, std::chrono::milliseconds(800));
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
}

TEST(WindowsFiles, ReservedDeviceNamesAreKnownInAnyFolderCaseAndExtension) {
  struct Case {
    std::string_view path;
    // The device name in capitals, or nothing for an ordinary path.
    std::optional<std::string> want;
  };
  // Only the last component counts, up to its first dot and without trailing spaces: "lpt9 .txt"
  // gives LPT9 and "NUL.tar.gz" gives NUL, while a folder called aux does not matter. The number
  // must be a single digit from 1 up, superscripts included, so com0 and com10 are ordinary names.
  // A longer word that merely contains a device name, such as console or xnul, is ordinary too.
  const Case cases[] = {
      {"aux.html", "AUX"},
      {"sub dir\\COM1.html", "COM1"},
      {"Con", "CON"},
      {"nul", "NUL"},
      {"NUL.tar.gz", "NUL"},
      {"lpt9 .txt", "LPT9"},
      {"prn.", "PRN"},
      {"C:\\x\\com\u00b9", "COM\u00b9"},
      {"com0.html", std::nullopt},
      {"com10", std::nullopt},
      {"console.html", std::nullopt},
      {"aux\\book.html", std::nullopt},
      {"book.epub.html", std::nullopt},
      {"xnul.html", std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the failing path, as the loop shares one expectation.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(reserved_device_name(path_from_bytes(c.path)), c.want);
  }
}

}  // namespace
}  // namespace tavrel::platform
