/*
 * Checks which files count as books and how folders are searched for them, on real trees made in
 * scratch folders. A search returns three things that the tests compare: the books in order, the
 * folders that failed, and a count for each reason something was passed over. A failure in one
 * folder does not stop the search of the rest. The last tests need file permissions and directory
 * descriptors, and so a POSIX system.
 */
#include "library/book_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "base/path_quote.h"
#include "library/index_page.h"
#include "output/document_start.h"
#include "platform/folders.h"
#include "support/scratch_dir.h"

namespace tavrel::library {
namespace {

TEST(BookSearch, TakesTheFormatsCalibreReadsByExtension) {
  // Only the last extension counts, in any case: a.epub.html is a web page. A name that is nothing
  // but an extension, such as .epub, or has no dot is no book.
  const std::pair<std::string_view, bool> cases[] = {
      {"a.epub", true},   {"A.EPUB", true},       {"a.kepub", true},   {"a.mobi", true},
      {"a.azw3", true},   {"a.fb2", true},        {"a.docx", true},    {"a.cbz", true},
      {"a.html", false},  {"a.pdf", false},       {"a.azw4", false},   {"a.txt", false},
      {"a.xhtml", false}, {"a.htm", false},       {"a.htmlz", true},   {"a.HTM", false},
      {"a.md", false},    {"a.opf", false},       {"a.jpg", false},    {"epub", false},
      {".epub", false},   {"a.epub.html", false}, {"a.tar.gz", false},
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
  // If the link were followed, the books under SF would turn up twice.
  std::filesystem::create_directory_symlink(root / "SF", root / "link to SF");

  // An unpacked EPUB is one book, its chapters no web pages of their own.
  std::filesystem::create_directories(root / "SF/Dune/META-INF");
  // These two files, the mimetype and the container in META-INF, are what make the folder an EPUB.
  dir.write("Books/SF/Dune/mimetype", "application/epub+zip");
  dir.write("Books/SF/Dune/META-INF/container.xml", "<container/>");
  dir.write("Books/SF/Dune/chapter.xhtml", "<html/>");

  // loose.epub was never created: a file given by name is taken without a look at the disk, and it
  // keeps its place before the folder given after it.
  const Search found = find_books({dir.path() / "loose.epub", root});
  // The second field is the book's folder relative to the one given, empty at its top. In SF the
  // folders Dune and Old come before s.epub, and folder b before B.mobi, though B is the smaller
  // byte.
  const std::vector<FoundBook> want = {
      {dir.path() / "loose.epub", ""}, {root / "SF/Dune", "SF"}, {root / "SF/Old/o.azw3", "SF/Old"},
      {root / "SF/s.epub", "SF"},      {root / "b/c.fb2", "b"},  {root / "B.mobi", ""},
      {root / "z.epub", ""},
  };
  EXPECT_EQ(found.books, want);
  EXPECT_TRUE(found.failed.empty());
  // The array starts at zero, so a reason not set here must have counted nothing. A hidden folder
  // counts once and is not entered: h.epub adds nothing. The chapter inside Dune is not counted as
  // a web page either.
  std::array<std::size_t, kPassedOverReasons> passed{};
  passed[static_cast<std::size_t>(PassedOver::Refused)] = 1;     // book.pdf
  passed[static_cast<std::size_t>(PassedOver::PlainText)] = 1;   // notes.txt
  passed[static_cast<std::size_t>(PassedOver::WebPage)] = 1;     // page.html
  passed[static_cast<std::size_t>(PassedOver::OwnOutput)] = 2;   // z.epub.html, index.html
  passed[static_cast<std::size_t>(PassedOver::Hidden)] = 2;      // .x.epub, .hidden
  passed[static_cast<std::size_t>(PassedOver::FolderLink)] = 1;  // link to SF
  EXPECT_EQ(found.passed_over, passed);
}

TEST(BookSearch, AnUnpackedEpubGivenIsOneBookAndAFolderWithoutBooksAFailure) {
  testing::ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "Dune/META-INF");
  dir.write("Dune/mimetype", "application/epub+zip");
  dir.write("Dune/META-INF/container.xml", "<container/>");
  std::filesystem::create_directories(dir.path() / "Empty/sub");
  std::filesystem::create_directories(dir.path() / "Notes");
  dir.write("Notes/a.txt", "x");
  EXPECT_TRUE(is_unpacked_epub(dir.path() / "Dune"));
  EXPECT_FALSE(is_unpacked_epub(dir.path() / "Notes"));

  // The trailing slash is there on purpose: the book found is named without it.
  const Search found =
      find_books({dir.path() / "Dune/", dir.path() / "Empty", dir.path() / "Notes"});
  EXPECT_EQ(found.books, (std::vector<FoundBook>{{dir.path() / "Dune", ""}}));
  ASSERT_EQ(found.failed.size(), 2u);
  EXPECT_EQ(found.failed[0].folder, dir.path() / "Empty");
  EXPECT_EQ(found.failed[0].report.message(), "no book found in " + quoted(dir.path() / "Empty"));
  EXPECT_EQ(found.failed[1].report.message(), "no book found in " + quoted(dir.path() / "Notes"));
  // What was passed over is counted even in a folder that ends as a failure.
  EXPECT_EQ(found.passed_over[static_cast<std::size_t>(PassedOver::PlainText)], 1u);
}

TEST(BookSearch, AFolderThatCannotBeReadIsAFailureAndTheSearchGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  testing::ScratchDir dir;
  const std::filesystem::path locked = dir.path() / "a locked";
  std::filesystem::create_directory(locked);
  dir.write("b.epub", "x");
  // With no permissions the folder can be listed in its parent but not opened. Its name sorts
  // before b.epub, so finding that book shows that the search went on.
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const Search found = find_books({dir.path()});
  // Permissions come back before any assertion, since a fatal one would leave the test with a
  // folder that the clean-up could not enter.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  ASSERT_EQ(found.failed.size(), 1u);
  EXPECT_EQ(found.failed[0].report.message(), "failed to read the folder " + quoted(locked));
  EXPECT_EQ(found.books, (std::vector<FoundBook>{{dir.path() / "b.epub", ""}}));
}

TEST(BookSearch, BooksDeeperThanTheLongestPathAreFound) {
  // Each folder is opened from its parent, so depth does not matter; such a
  // book's conversion then says that its name is too long.
  testing::ScratchDir dir;
  // Each name stays under the usual limit of 255 bytes, but 25 of them with their slashes make
  // 5,025, more than the 4,096 of PATH_MAX on Linux.
  const std::string name(200, 'd');
  std::filesystem::path deep = dir.path();
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // The tree has to be built one level at a time from the open parent, because a call with the
  // full path would fail once it is too long. The parent is closed as soon as its child is open,
  // so depth costs no descriptors.
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = inner;
    deep /= name;
  }
  const int book = ::openat(fd, "deep.epub", O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(book, 0);
  ::close(book);
  ::close(fd);
  // This makes sure that the path really exceeds the limit; otherwise the test would pass without
  // showing anything.
  ASSERT_GT(deep.native().size(), std::size_t{PATH_MAX});
  const Search found = find_books({dir.path()});
  EXPECT_TRUE(found.failed.empty());
  ASSERT_EQ(found.books.size(), 1u);
  EXPECT_EQ(found.books[0].book, deep / "deep.epub");
  // The scratch folder goes by the same relative walk.
  EXPECT_TRUE(platform::remove_tree(dir.path() / name));
}

}  // namespace
}  // namespace tavrel::library
