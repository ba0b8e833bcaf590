/*
 * Checks path resolution, tree removal and folder access on real files, in a scratch directory
 * that each test makes anew. Symbolic links decide most outcomes: real_path goes through them,
 * while remove_tree and open_subfolder must not. Each test builds its links first, makes the call,
 * then looks at what came back or what is left on disk.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;

TEST(RealPath, ResolvesTheFoldersThatExistAndKeepsTheRestAsWritten) {
  testing::ScratchDir dir;
  // The scratch path may itself lead through a link, so the wanted paths start from its canonical
  // form while the inputs keep the plain one.
  const fs::path real = fs::canonical(dir.path());
  fs::create_directories(real / "Books/SF");
  fs::create_directory_symlink(real / "Books", real / "link");
  const std::pair<fs::path, fs::path> cases[] = {
      {dir.path() / "link/SF/a.epub.html", real / "Books/SF/a.epub.html"},
      {dir.path() / "link/./SF/../SF/x", real / "Books/SF/x"},
      {dir.path() / "link/not yet/there/a.html", real / "Books/not yet/there/a.html"},
      {dir.path() / "link/SF/", real / "Books/SF"},
  };
  // For "link/./SF/../SF/x", link becomes Books, the dot goes, and SF/.. cancels out, giving
  // Books/SF/x although no x exists.
  for (const auto& [path, want] : cases) {
    SCOPED_TRACE(path);
    auto resolved = real_path(path);
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_EQ(*resolved, want);
  }
}

TEST(RemoveTree, RemovesAFolderWithAllItHoldsAndFollowsNoLink) {
  testing::ScratchDir dir;
  const fs::path outside = dir.write("outside.txt", "stays");
  fs::create_directories(dir.path() / "tree/a/b/c");
  dir.write("tree/a/b/c/page.html", "x");
  dir.write("tree/top.txt", "x");
  fs::create_symlink(outside, dir.path() / "tree/a/link to a file");
  // This link leads back up to the folder that holds the tree, so a removal that followed it would
  // reach outside.txt.
  fs::create_directory_symlink(dir.path(), dir.path() / "tree/a/b/link to a folder");
  EXPECT_TRUE(remove_tree(dir.path() / "tree"));
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  EXPECT_TRUE(fs::exists(outside));
  // Nothing there is nothing to do; a file goes as a file.
  EXPECT_TRUE(remove_tree(dir.path() / "tree"));
  EXPECT_TRUE(remove_tree(outside));
  EXPECT_FALSE(fs::exists(outside));
}

TEST(Folder, OpensSubfoldersButNoLinkToOne) {
  testing::ScratchDir dir;
  fs::create_directory(dir.path() / "sub");
  dir.write("sub/a.epub", "x");
  fs::create_directory_symlink(dir.path() / "sub", dir.path() / "link");
  auto folder = Folder::open(dir.path());
  ASSERT_TRUE(folder);
  auto sub = folder->open_subfolder("sub");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->path(), dir.path() / "sub");
  EXPECT_EQ(sub->kind_of("a.epub"), FileKind::Regular);
  EXPECT_EQ(folder->kind_of("sub/a.epub"), FileKind::Regular);
  EXPECT_EQ(folder->kind_of("missing"), FileKind::None);
  EXPECT_FALSE(folder->open_subfolder("link"));
  // Longer than the one-byte file: a short read is a success that reports its count.
  std::array<char, 8> start{};
  auto read = sub->read_start("a.epub", start);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, 1u);
  EXPECT_EQ(start[0], 'x');
  auto entries = folder->entries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  for (const FolderEntry& entry : *entries) {
    EXPECT_EQ(entry.link, entry.name == "link");
    EXPECT_EQ(entry.kind, entry.name == "link" ? FileKind::Other : FileKind::Directory);
  }
}

}  // namespace
}  // namespace tavrel::platform
