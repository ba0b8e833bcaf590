/*
 * Checks where the temporary HTMLZ and its folder are made, who may enter the folder, and what
 * remains when the owner is destroyed. The tests point TMPDIR or TMP at a scratch directory, so
 * whatever is created or left behind can be seen there. Inner blocks end the owner's life, and the
 * checks after them look at the result of its destructor. Failures are compared by their message,
 * which names the path, and by their cause, which holds the system's reason.
 */
#include "calibre/temporary_htmlz.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/path_quote.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tavrel::calibre {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

// Plain ranges keep this to ASCII in any locale; std::isalnum depends on the locale and is
// undefined for a negative char.
bool is_name_symbol(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The stream is a temporary, so the file is closed by the end of the statement and exists before
// the next check.
void write_file(const fs::path& path) { std::ofstream(path) << "PK"; }

TEST(TemporaryHtmlz, IsBookHtmlzInAPrivateFolderOfItsOwn) {
  ScratchDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path());
  std::set<std::string> folders;
  // The owner dies at the end of each round, so a name is free again when the next one is chosen.
  // Six places of 62 symbols allow about 57 billion names; a repeat within fifty rounds would
  // point to a poor choice of names, not to chance.
  for (int i = 0; i < 50; ++i) {
    auto htmlz = TemporaryHtmlz::create(false);
    ASSERT_TRUE(htmlz) << htmlz.error().message();
    const fs::path folder = htmlz->path().parent_path();
    EXPECT_EQ(htmlz->path().filename(), "book.htmlz");
    EXPECT_EQ(folder.parent_path(), dir.path());
    const std::string name = folder.filename().string();
    // 7 characters of "tavrel-" and 6 symbols. The check is fatal because substr(7) below throws
    // on a name shorter than 7.
    ASSERT_EQ(name.size(), 13u) << name;
    EXPECT_TRUE(name.starts_with("tavrel-")) << name;
    for (const char c : name.substr(7)) EXPECT_TRUE(is_name_symbol(c)) << name;
    EXPECT_TRUE(folders.insert(name).second) << "repeated " << name;
    struct stat st;
    // lstat() does not follow links, so a link to a directory would fail the S_ISDIR check.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 07777 also takes in the setuid, setgid and sticky bits, so the mode has to be
    // exactly 0700: no access for group or others.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // create() makes the folder but not the file, which is left for Calibre to write.
    EXPECT_FALSE(fs::exists(htmlz->path()));
  }
  // Each owner took its folder along.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TemporaryHtmlz, GoesWithItsFolderWhenTheOwnerGoesUnlessKept) {
  ScratchDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path());
  fs::path written;
  {
    auto htmlz = TemporaryHtmlz::create(false);
    ASSERT_TRUE(htmlz) << htmlz.error().message();
    // Copied out, because the owner is gone when the path is checked.
    written = htmlz->path();
    write_file(written);
  }
  EXPECT_FALSE(fs::exists(written.parent_path()));

  {
    auto kept = TemporaryHtmlz::create(true);
    ASSERT_TRUE(kept) << kept.error().message();
    written = kept->path();
    write_file(written);
    // On a kept file remove() reports success and deletes nothing. The check after the block shows
    // that the destructor leaves it too.
    EXPECT_TRUE(kept->remove());
    EXPECT_TRUE(fs::exists(written));
  }
  EXPECT_TRUE(fs::exists(written));
  fs::remove_all(written.parent_path());

  // Kept, but Calibre never wrote it: nothing to keep.
  {
    auto kept = TemporaryHtmlz::create(true);
    ASSERT_TRUE(kept) << kept.error().message();
    written = kept->path();
  }
  EXPECT_FALSE(fs::exists(written.parent_path()));
}

TEST(TemporaryHtmlz, ACompanionFolderGoesWithAllItHoldsAndEmptyEvenWhenKept) {
  ScratchDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path());
  fs::path folder;
  {
    auto htmlz = TemporaryHtmlz::create(false);
    ASSERT_TRUE(htmlz) << htmlz.error().message();
    auto calibre = htmlz->companion_folder("calibre");
    ASSERT_TRUE(calibre) << calibre.error().message();
    folder = *calibre;
    EXPECT_EQ(folder.parent_path(), htmlz->path().parent_path());
    // What Calibre leaves when it is ended.
    fs::create_directories(folder / "calibre_6.13.0_tmp_x/inner");
    write_file(folder / "calibre_6.13.0_tmp_x/inner/page.html");
    // A link that leads out of the folder, back to the directory above it. Removing the tree has
    // to take the link and leave its target, which is checked below.
    fs::create_symlink(dir.path(), folder / "calibre_6.13.0_tmp_x/link");
    EXPECT_FALSE(htmlz->companion_folder("calibre"));  // made once
  }
  // This fails too if the scratch directory itself has gone.
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // Kept: the HTMLZ and what Calibre left stay, an empty folder goes.
  ScratchDir other;
  ScopedEnv other_tmpdir("TMPDIR", other.path());
  fs::path kept;
  {
    auto htmlz = TemporaryHtmlz::create(true);
    ASSERT_TRUE(htmlz) << htmlz.error().message();
    kept = htmlz->path();
    write_file(kept);
    // This companion stays empty while "input" below receives a file, so of the two just "input"
    // may remain.
    ASSERT_TRUE(htmlz->companion_folder("calibre"));
    auto input = htmlz->companion_folder("input");
    ASSERT_TRUE(input);
    write_file(*input / "book.epub");
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(kept.parent_path()))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"book.htmlz", "input"}));
}

TEST(TemporaryHtmlz, RemoveTakesTheFileAndSaysWhyItCannot) {
  ScratchDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path());
  auto htmlz = TemporaryHtmlz::create(false);
  ASSERT_TRUE(htmlz) << htmlz.error().message();
  write_file(htmlz->path());
  EXPECT_TRUE(htmlz->remove());
  EXPECT_FALSE(fs::exists(htmlz->path()));
  // remove() takes the file alone; the folder stays until the owner is destroyed.
  EXPECT_TRUE(fs::exists(htmlz->path().parent_path()));

  // The file is already gone, so the second call meets ENOENT, error 2. A missing file is thus
  // reported and not passed over.
  const Status again = htmlz->remove();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(),
            "failed to remove temporary HTMLZ file at " + quoted(htmlz->path()));
  ASSERT_NE(again.error().cause(), nullptr);
  EXPECT_EQ(again.error().cause()->message(), "No such file or directory (os error 2)");
}

TEST(TemporaryHtmlz, FollowsTheEnvironmentAndNamesADirectoryItCannotUse) {
  ScratchDir dir;
  ScopedEnv tmp("TMP", dir.path());
  {
    // An empty TMPDIR counts as unset.
    ScopedEnv tmpdir("TMPDIR", "");
    auto htmlz = TemporaryHtmlz::create(false);
    ASSERT_TRUE(htmlz) << htmlz.error().message();
    // The first parent is the private folder, the second the directory that was chosen, here the
    // one from TMP.
    EXPECT_EQ(htmlz->path().parent_path().parent_path(), dir.path());
  }
  struct Case {
    std::string name, tmpdir, want_cause;
  };
  // One directory does not exist (ENOENT, 2) and the other path is a regular file (ENOTDIR, 20).
  // TMP still names a usable directory here, so a bad TMPDIR has to be an error and must not fall
  // through to TMP.
  const Case cases[] = {
      {"missing", dir.path().string() + "/missing", "No such file or directory (os error 2)"},
      {"file", dir.write("file", ""), "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    auto htmlz = TemporaryHtmlz::create(false);
    ASSERT_FALSE(htmlz);
    EXPECT_EQ(htmlz.error().message(), "failed to use the temporary directory " +
                                           tavrel::quoted(fs::path(c.tmpdir)) + " (TMPDIR)");
    ASSERT_NE(htmlz.error().cause(), nullptr);
    EXPECT_EQ(htmlz.error().cause()->message(), c.want_cause);
  }
}

TEST(TemporaryHtmlz, AFolderThatCannotTakeANewFolderIsNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  ScratchDir dir;
  const fs::path locked = fs::path(dir.path()) / "locked";
  fs::create_directory(locked);
  // Without write permission the directory can be entered and listed, but a new entry in it is
  // refused with EACCES, error 13.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ScopedEnv tmpdir("TMPDIR", locked.string());
  auto htmlz = TemporaryHtmlz::create(false);
  // Given back before the first assertion, because a fatal one leaves the test at once and the
  // folder would stay locked.
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_FALSE(htmlz);
  EXPECT_EQ(htmlz.error().message(),
            "failed to create a folder in the temporary directory " + quoted(locked));
  ASSERT_NE(htmlz.error().cause(), nullptr);
  EXPECT_EQ(htmlz.error().cause()->message(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace tavrel::calibre
