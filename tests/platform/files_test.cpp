/*
 * Checks the file operations on real files in a scratch directory, with error numbers injected
 * where a failure is hard to bring about. A result holds either a value or an error with the
 * system's text and number, so the tests assert which of the two it is before they look inside.
 * For move_to_free_name and replace_file, false means that the move was declined; the checks then
 * look at both names, since the source must be whole and the target as it was.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>

#include "support/file_faults.h"
#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::FileFaults;
using testing::ScopedFileFaults;
using testing::ScratchDir;

// An unreadable file gives a text that no test writes, so the comparison fails with a clear
// message.
std::string content_of(const Path& path) {
  auto text = read_whole_file(path);
  return text ? *text : "<unreadable>";
}

// lstat reports a link itself and not its target. The value for a failure cannot equal a mode,
// which is masked to 07777.
unsigned mode_of(const Path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFF;
}

TEST(MoveToFreeName, MovesOnlyWhileTheNameIsFreeWhateverTheFileSystemOffers) {
  // The second link and the copy stand in where a file system lacks the
  // operation before them.
  struct Way {
    std::string_view name;
    int renameat2;
    int link;
  };
  // Each row makes one more operation fail: EINVAL from renameat2 leads on to link, and EPERM from
  // link leads on to the copy. The outcome must be the same in all three.
  const Way ways[] = {
      {"rename without replacing", 0, 0},
      {"second link", EINVAL, 0},
      {"copy", EINVAL, EPERM},
  };
  struct Taker {
    std::string_view name;
    std::function<void(const Path&)> take;  // nothing: the name is free
  };
  const Taker takers[] = {
      {"free", nullptr},
      {"file", [](const Path& p) { std::ofstream(p) << "theirs"; }},
      {"dangling link", [](const Path& p) { fs::create_symlink("nowhere", p); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    for (const Taker& taker : takers) {
      SCOPED_TRACE(taker.name);
      ScratchDir dir;
      const Path from = dir.write(".new", "content");
      // A new file would get 0644 under the common umask 022, so 0640 shows that the copy takes
      // the mode over.
      fs::permissions(from, static_cast<fs::perms>(0640));
      const Path to = Path(dir.path()) / "book.html";
      if (taker.take) taker.take(to);
      FileFaults faults;
      faults.renameat2 = way.renameat2;
      faults.link = way.link;
      ScopedFileFaults scope(faults);
      auto moved = move_to_free_name(from, to);
      ASSERT_TRUE(moved) << moved.error().message();
      // A taken name is not an error but the value false.
      EXPECT_EQ(*moved, taker.take == nullptr);
      if (*moved) {
        EXPECT_FALSE(name_taken(from));
        EXPECT_EQ(content_of(to), "content");
        EXPECT_EQ(mode_of(to), 0640u);
      } else {
        EXPECT_EQ(content_of(from), "content");
        // Both sides are empty unless the taker wrote a file, so the text is compared in that case
        // only.
        EXPECT_EQ(taker.name == "file" ? content_of(to) : "", taker.name == "file" ? "theirs" : "");
        // This would exist if the copy had written through the dangling link.
        EXPECT_FALSE(fs::exists(Path(dir.path()) / "nowhere"));
      }
    }
  }
}

TEST(MoveToFreeName, OtherFailuresAreTheSystemErrorAndLeaveTheFile) {
  struct Case {
    std::string_view name;
    int renameat2;
    int link;
  };
  // EIO does not mean that the operation is lacking, so no other way is tried: the error is
  // returned from the step where it occurs.
  const Case cases[] = {{"rename", EIO, 0}, {"link", EINVAL, EIO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const Path from = dir.write(".new", "content");
    const Path to = Path(dir.path()) / "book.html";
    FileFaults faults;
    faults.renameat2 = c.renameat2;
    faults.link = c.link;
    ScopedFileFaults scope(faults);
    auto moved = move_to_free_name(from, to);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message(), "Input/output error (os error 5)");
    EXPECT_EQ(content_of(from), "content");
    EXPECT_FALSE(name_taken(to));
  }
}

TEST(ResolveLinks, FollowsAChainToItsEndWhichNeedNotExist) {
  ScratchDir dir;
  const Path base = dir.path();
  fs::create_directory(base / "sub");
  const Path file = dir.write("file", "x");
  fs::create_symlink(file, base / "absolute");
  fs::create_symlink("../file", base / "sub" / "relative");
  fs::create_symlink("sub/relative", base / "chain");
  fs::create_symlink("sub/missing", base / "dangling");
  struct Case {
    std::string name;
    Path path;
    Path end;
  };
  // A relative target is joined to the directory of its link and not shortened: chain leads to
  // sub/relative, and that to sub/../file.
  const Case cases[] = {
      {"no link", file, file},
      {"nothing there", base / "none", base / "none"},
      {"absolute", base / "absolute", file},
      {"relative in another directory", base / "sub" / "relative", base / "sub" / ".." / "file"},
      {"chain", base / "chain", base / "sub" / ".." / "file"},
      {"dangling", base / "dangling", base / "sub" / "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto end = resolve_links(c.path);
    ASSERT_TRUE(end) << end.error().message();
    EXPECT_EQ(*end, c.end);
  }
  // Two links that point at each other have no end, so the result must be an error and not an
  // endless search.
  fs::create_symlink("loop-b", base / "loop-a");
  fs::create_symlink("loop-a", base / "loop-b");
  auto loop = resolve_links(base / "loop-a");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().message(), "Too many levels of symbolic links (os error 40)");
}

TEST(SameFile, MatchesLinksToOneFileOnly) {
  ScratchDir dir;
  const Path base = dir.path();
  const Path book = dir.write("book.epub", "x");
  // The content equals that of book, so a comparison of bytes would not be enough.
  const Path other = dir.write("other.epub", "x");
  fs::create_symlink(book, base / "symlink");
  fs::create_hard_link(book, base / "hard link");
  EXPECT_TRUE(same_file(book, book));
  EXPECT_TRUE(same_file(base / "symlink", book));
  EXPECT_TRUE(same_file(base / "hard link", book));
  EXPECT_TRUE(same_file(base / "." / "book.epub", book));
  EXPECT_FALSE(same_file(other, book));
  EXPECT_FALSE(same_file(base / "missing", book));
  // Where there is no file, even equal paths are not the same file.
  EXPECT_FALSE(same_file(base / "missing", base / "missing"));
}

TEST(FileStatus, TellsTheKindAndWhatAReplacementTakesOver) {
  ScratchDir dir;
  const Path file = dir.write("file", "x");
  // An unusual mode, so that the value checked below must come from this file.
  fs::permissions(file, static_cast<fs::perms>(0604));
  struct Case {
    std::string name;
    Path path;
    FileKind kind;
  };
  const Case cases[] = {
      {"nothing", Path(dir.path()) / "none", FileKind::None},
      {"file", file, FileKind::Regular},
      {"directory", dir.path(), FileKind::Directory},
      {"device", "/dev/null", FileKind::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto status = file_status(c.path);
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(status->kind, c.kind);
  }
  auto status = file_status(file);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->permissions, 0604u);
  EXPECT_EQ(status->owner, ::geteuid());
  // A missing name is the kind None, but a path that leads through a regular file is an error.
  auto below_a_file = file_status(file / "x");
  ASSERT_FALSE(below_a_file);
  EXPECT_EQ(below_a_file.error().message(), "Not a directory (os error 20)");
}

TEST(CreateUniqueFile, MakesNewHiddenNamesWithTheUsualMode) {
  ScratchDir dir;
  const std::regex form(R"(\.out\.html\.tavrel-[A-Za-z0-9]{6})");
  // The mask decides the mode of new files: 022 turns 0666 into 0644. It holds for the whole
  // process, so the old one is kept to be put back.
  const mode_t old_mask = ::umask(022);
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    auto created = create_unique_file(dir.path(), ".out.html.tavrel-");
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_EQ(created->path.parent_path(), dir.path());
    const std::string name = created->path.filename();
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    // insert reports false for a name seen before, so the 50 names must all differ.
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(mode_of(created->path), 0644u);
  }
  ::umask(old_mask);
  auto missing = create_unique_file(Path(dir.path()) / "missing", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

TEST(ReplaceFile, ReplacesInOneStepButNotAFileMountedOnItsOwn) {
  ScratchDir dir;
  const Path from = dir.write(".new", "new");
  const Path to = dir.write("old", "old");
  auto replaced = replace_file(from, to);
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_TRUE(*replaced);
  EXPECT_EQ(content_of(to), "new");
  EXPECT_FALSE(name_taken(from));

  const Path again = dir.write(".again", "again");
  const Path source = dir.write("source", "mounted");
  // A file mounted over the name makes it a mount point, which rename refuses to replace. Mounting
  // needs privileges, so without them the rest is skipped.
  if (::mount(source.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount a file: " << std::strerror(errno);
  replaced = replace_file(again, to);
  ::umount2(to.c_str(), MNT_DETACH);
  // Asserted only after the unmount, since a failure leaves the test at once and would leave the
  // mount in the scratch directory.
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_FALSE(*replaced);
  EXPECT_EQ(content_of(again), "again");
  // With the mount gone the covered file shows again, with the text of the first replacement and
  // not "mounted".
  EXPECT_EQ(content_of(to), "new");
}

TEST(MayReplace, NeedsTheFileAndItsDirectoryOpenToWriting) {
  ScratchDir dir;
  const Path file = dir.write("file", "x");
  EXPECT_TRUE(may_replace(file));
  EXPECT_FALSE(may_replace(Path(dir.path()) / "missing"));
  EXPECT_FALSE(may_replace(Path(dir.path()) / "missing" / "file"));
  // Root may write whatever the mode bits say, so this holds only for other users.
  if (::geteuid() != 0) {
    fs::permissions(file, static_cast<fs::perms>(0444));
    EXPECT_FALSE(may_replace(file));
  }
}

}  // namespace
}  // namespace tavrel::platform
