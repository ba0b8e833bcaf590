#include "library/book_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "library/index_page.h"
#include "output/document_start.h"
#include "support/scratch_dir.h"

namespace tavrel::library {
namespace {

TEST(BookSearch, TakesTheFormatsCalibreReadsByExtension) {
  const std::pair<std::string_view, bool> cases[] = {
      {"a.epub", true}, {"A.EPUB", true},      {"a.kepub", true},   {"a.mobi", true},
      {"a.azw3", true}, {"a.fb2", true},       {"a.docx", true},    {"a.cbz", true},
      {"a.html", true}, {"a.pdf", false},      {"a.azw4", false},   {"a.txt", false},
      {"a.md", false},  {"a.opf", false},      {"a.jpg", false},    {"epub", false},
      {".epub", false}, {"a.epub.html", true}, {"a.tar.gz", false},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_book_name(std::string(name)), want);
  }
}

TEST(BookSearch, WalksTheFoldersGivenInByteOrderFoldersFirst) {
  testing::ScratchDir dir;
  const std::filesystem::path root = dir.path() / "Books";
  for (const char* folder : {"Books/SF/Old", "Books/.hidden", "Books/b"})
    std::filesystem::create_directories(dir.path() / folder);
  for (const char* file : {"Books/z.epub", "Books/B.mobi", "Books/notes.txt", "Books/.x.epub",
                           "Books/SF/Old/o.azw3", "Books/SF/s.epub", "Books/.hidden/h.epub",
                           "Books/b/c.fb2", "Books/book.pdf", "Books/page.html"})
    dir.write(file, "x");
  // What tavrel wrote is no book.
  dir.write("Books/z.epub.html", std::string(output::kEarlierOutputStart) + "0.7.2\n");
  dir.write("Books/index.html", std::string(kIndexPageStart) + "0.7.2\n");
  std::filesystem::create_directory_symlink(root / "SF", root / "link to SF");

  auto found = find_books({dir.path() / "loose.epub", root});
  ASSERT_TRUE(found) << found.error().message();
  const std::vector<FoundBook> want = {
      {dir.path() / "loose.epub", ""}, {root / "SF/Old/o.azw3", "SF/Old"},
      {root / "SF/s.epub", "SF"},      {root / "b/c.fb2", "b"},
      {root / "B.mobi", ""},           {root / "page.html", ""},
      {root / "z.epub", ""},
  };
  EXPECT_EQ(*found, want);
}

TEST(BookSearch, AFolderThatCannotBeReadIsNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  testing::ScratchDir dir;
  const std::filesystem::path locked = dir.path() / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  auto found = find_books({dir.path()});
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(), "failed to read the folder \"" + locked.string() + "\"");
}

}  // namespace
}  // namespace tavrel::library
