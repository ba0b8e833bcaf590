/*
 * Checks InputBook against real files on disk: opening, listing members, and reading them with or
 * without a size limit. Opening fails for a path that is no regular file, but a file that is no
 * zip archive opens as a book without members.
 */
#include "input/input_book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace tavrel::input {
namespace {

using testing::build_zip;
using testing::ScratchDir;

TEST(InputBook, ABookThatIsNoZipArchiveHasNoMembers) {
  // This source file serves as the input that is no archive, so its path must still be readable
  // when the test runs.
  auto book = InputBook::open(std::filesystem::path(__FILE__));
  ASSERT_TRUE(book) << book.error().message();
  EXPECT_GT(book->size(), 0u);
  EXPECT_EQ(book->read("anything.ttf"), std::nullopt);
  // The second request checks that the answer stays the same once the book has been found to hold
  // no archive.
  EXPECT_EQ(book->read("anything.ttf"), std::nullopt);
  EXPECT_EQ(book->zip_archive(), nullptr);
  EXPECT_TRUE(book->names().empty());
}

TEST(InputBook, OpensOnlyARegularFileThatIsThere) {
  ScratchDir dir;
  // The folder exists but is no regular file, and it must give the same message as the missing
  // path.
  for (const std::filesystem::path& path : {dir.path() / "missing.epub", dir.path()}) {
    SCOPED_TRACE(path.string());
    auto book = InputBook::open(path);
    ASSERT_FALSE(book);
    EXPECT_EQ(book.error().message(),
              "failed to open input file; are the path and permissions correct?");
  }
}

TEST(InputBook, AZipBookIsReadThroughTheOneFileOpened) {
  ScratchDir dir;
  const std::string path = dir.write(
      "b.epub",
      build_zip({{.name = "a.txt", .content = "first"},
                 {.name = "big.txt", .content = std::string((1 << 20) + 1, 'x'), .method = 8},
                 {.name = "a.txt", .content = "second"}}));
  auto book = InputBook::open(path);
  ASSERT_TRUE(book) << book.error().message();
  // The file may go: the book is open.
  std::filesystem::remove(path);
  ASSERT_NE(book->zip_archive(), nullptr);
  EXPECT_EQ(book->names().size(), 3u);
  // The last member of a name, as Calibre reads it.
  EXPECT_EQ(book->read("a.txt"), "second");
  EXPECT_TRUE(book->contains("big.txt"));
  // The limit is inclusive: second has six bytes and passes a limit of 6, whereas big.txt, at
  // 1048576 + 1 bytes, fails a limit of 1 << 20. An absent member is no error but an empty
  // optional.
  auto small = book->read_at_most("a.txt", 6);
  ASSERT_TRUE(small);
  EXPECT_EQ(*small, "second");
  auto absent = book->read_at_most("none.txt", 6);
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, std::nullopt);
  auto big = book->read_at_most("big.txt", 1 << 20);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(),
            "big.txt in the input book is larger than 1 MiB (1048577 bytes)");
}

}  // namespace
}  // namespace tavrel::input
