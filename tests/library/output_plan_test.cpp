/*
 * Checks where the HTML of a book is written and whether an existing output can stay. A run of
 * several books goes through plan_outputs, which gives either one output per book or an error
 * whose message names the two books that clash; a single book goes through one_book_output.
 * freshness then compares a book with its output by modification time. Most path cases are tables
 * of relative names that need no files, while links, existing folders and times are tried in a
 * scratch folder on the real file system.
 */
#include "library/output_plan.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/path_quote.h"
#include "support/scratch_dir.h"

namespace tavrel::library {
namespace {

// The plan keeps the order of the books given, so entry i is compared with book i.
TEST(PlanOutputs, BesideEachBookOrBelowTheOutputFolder) {
  struct Case {
    std::string_view name;
    std::vector<FoundBook> books;
    // Without a value the output goes beside its book, and the found folder of the book has no
    // influence.
    std::optional<std::filesystem::path> folder;
    bool remove_ext;
    std::vector<std::filesystem::path> want;
  };
  // With an output folder, the second field of a book decides the subfolder, not the book's own
  // path. Books/SF/Old/b.mobi found in "SF/Old" goes to Out/SF/Old/b.mobi.html, while x/a.epub
  // with an empty folder goes straight to Out/a.epub.html and loses its "x".
  const Case cases[] = {
      {"beside",
       {{"a.epub", {}}, {"Books/SF/b.mobi", "SF"}},
       std::nullopt,
       false,
       {"a.epub.html", "Books/SF/b.mobi.html"}},
      {"beside, without extensions",
       {{"a.epub", {}}, {"Books/SF/b.mobi", "SF"}},
       std::nullopt,
       true,
       {"a.html", "Books/SF/b.html"}},
      {"below the folder, in the folders found",
       {{"x/a.epub", {}}, {"Books/SF/Old/b.mobi", "SF/Old"}, {"Books/c.azw3", ""}},
       "Out",
       false,
       {"Out/a.epub.html", "Out/SF/Old/b.mobi.html", "Out/c.azw3.html"}},
      {"a book and a mobi of one name, apart by extension",
       {{"a.epub", {}}, {"a.mobi", {}}},
       "Out/",
       false,
       {"Out/a.epub.html", "Out/a.mobi.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_outputs(c.books, c.folder, c.remove_ext);
    // The plan is dereferenced below, so a refusal has to end the test here, with its message
    // shown.
    ASSERT_TRUE(plan) << plan.error().message();
    // The loop indexes the plan by the wanted outputs, so a shorter plan must stop the test before
    // it.
    ASSERT_EQ(plan->size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ((*plan)[i].book, c.books[i].book);
      EXPECT_EQ((*plan)[i].output, c.want[i]);
    }
  }
}

// One clash refuses the whole run: the result is an error and holds no partial plan.
TEST(PlanOutputs, RefusesTwoBooksWithOneOutput) {
  struct Case {
    std::string_view name;
    std::vector<FoundBook> books;
    std::optional<std::filesystem::path> folder;
    bool remove_ext;
    std::string_view want;
  };
  // Two kinds of clash are told apart by their wording: two books with one output, and an output
  // that is itself a book of the run. Names are compared by the place they mean, so b/a.epub and
  // b/./a.epub clash although their spellings differ and no such file is created here.
  const Case cases[] = {
      {"one name in two folders",
       {{"x/a.epub", {}}, {"y/a.epub", {}}},
       "Out",
       false,
       "\"x/a.epub\" and \"y/a.epub\" would both be written to \"Out/a.epub.html\"; convert one "
       "of them in a run of its own"},
      {"two formats without extensions",
       {{"b/a.epub", {}}, {"b/a.mobi", {}}},
       std::nullopt,
       true,
       "\"b/a.epub\" and \"b/a.mobi\" would both be written to \"b/a.html\"; convert one of them "
       "in a run of its own"},
      {"one book twice, by two names",
       {{"b/a.epub", {}}, {"b/./a.epub", {}}},
       std::nullopt,
       false,
       "\"b/a.epub\" and \"b/./a.epub\" would both be written to \"b/a.epub.html\"; convert one "
       "of them in a run of its own"},
      {"an output that is a book of the run",
       {{"b/a.epub", {}}, {"b/a.epub.html", {}}},
       std::nullopt,
       false,
       "\"b/a.epub\" would be written to \"b/a.epub.html\", which is a book of this run; convert "
       "one of them in a run of its own"},
      {"an output that is a book of the run, by another name",
       {{"b/a.epub.html", {}}, {"b/./a.epub", {}}},
       std::nullopt,
       false,
       "\"b/./a.epub\" would be written to \"b/./a.epub.html\", which is a book of this run; "
       "convert one of them in a run of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_outputs(c.books, c.folder, c.remove_ext);
    ASSERT_FALSE(plan);
    // The full message is compared because its order matters. For a shared output the earlier book
    // comes first and the output is spelled from it; for an output that is a book, the book being
    // converted comes first, even if it is second in the list, as b/./a.epub is.
    EXPECT_EQ(plan.error().message(), c.want);
  }
}

TEST(PlanOutputs, ComparesOutputsAsTheFileSystemNamesThem) {
  // A folder given twice, once through a link: one folder, one output each.
  testing::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "Books");
  dir.write("Books/a.epub", "x");
  // The link's target has to exist as a folder by now, so that link/a.epub leads to the file just
  // written.
  std::filesystem::create_directory_symlink(dir.path() / "Books", dir.path() / "link");
  auto plan = plan_outputs({{dir.path() / "Books/a.epub", {}}, {dir.path() / "link/a.epub", {}}},
                           std::nullopt, false);
  ASSERT_FALSE(plan);
  // The scratch path differs from run to run, so the wanted message is built with the same
  // quoting. The output is named below Books, from the first book, and not below the link.
  EXPECT_EQ(plan.error().message(),
            quoted(dir.path() / "Books/a.epub") + " and " + quoted(dir.path() / "link/a.epub") +
                " would both be written to " + quoted(dir.path() / "Books/a.epub.html") +
                "; convert one of them in a run of its own");
  // A folder of this file system tells two cases apart.
  EXPECT_TRUE(
      plan_outputs({{dir.path() / "Books/Dune.epub", {}}, {dir.path() / "Books/dune.mobi", {}}},
                   std::nullopt, true));
  // A folder that does not exist yet must get an answer too, since outputs may be planned before
  // their folder is created. Both checks expect a scratch folder on a file system that
  // distinguishes case.
  EXPECT_FALSE(folds_case(dir.path() / "Books"));
  EXPECT_FALSE(folds_case(dir.path() / "Books/not yet/there"));
}

TEST(OneBookOutput, IntoAFolderWhenOIsOne) {
  testing::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "lib");
  // This folder exists before the cases run, which is what makes a name without a trailing slash
  // count as a folder.
  const std::filesystem::path lib = dir.path() / "lib";
  struct Case {
    std::string_view name;
    std::optional<std::filesystem::path> output;
    bool remove_ext;
    std::filesystem::path want;
  };
  // A folder is recognised in two ways: lib exists on disk, and "new/" ends in a slash though
  // nothing is there. "x.html" is neither and is taken as the file itself, and "-" passes through
  // without becoming a path below a folder.
  const Case cases[] = {
      {"beside", std::nullopt, false, "Books/a.epub.html"},
      {"beside, without the extension", std::nullopt, true, "Books/a.html"},
      {"a file", "x.html", false, "x.html"},
      {"standard output", "-", false, "-"},
      {"an existing folder", lib, false, lib / "a.epub.html"},
      {"an existing folder, without the extension", lib, true, lib / "a.html"},
      {"a folder to create", "new/", false, "new/a.epub.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(one_book_output("Books/a.epub", c.output, c.remove_ext), c.want);
  }
}

TEST(Freshness, AnOutputNewerThanItsBookIsUpToDateAnOlderOneIsReplaced) {
  testing::ScratchDir dir;
  const std::filesystem::path book = dir.write("a.epub", "book");
  const std::filesystem::path output = dir.write("a.epub.html", "output");
  // Times are set relative to the book's instead of relying on the order of the two writes, which
  // could fall on the same clock tick.
  const auto now = std::filesystem::last_write_time(book);
  std::filesystem::last_write_time(output, now + std::chrono::seconds(1));
  EXPECT_EQ(freshness(book, output), Freshness::UpToDate);
  std::filesystem::last_write_time(output, now - std::chrono::seconds(1));
  EXPECT_EQ(freshness(book, output), Freshness::Older);
  EXPECT_EQ(freshness(book, dir.path() / "missing.html"), Freshness::Missing);
  // A book whose time cannot be read counts as changed, so its output is not taken for up to date.
  EXPECT_EQ(freshness(dir.path() / "missing.epub", output), Freshness::Older);

  // A book that is a folder changed when its newest file did.
  std::filesystem::create_directories(dir.path() / "Unpacked/OEBPS");
  const std::filesystem::path page = dir.write("Unpacked/OEBPS/page.xhtml", "x");
  // The page is put at +5 s and the output at +2 s. The output is then later than the making of
  // the folder but earlier than the page inside, so the answer depends on looking into the folder;
  // at +9 s the output is later than both.
  std::filesystem::last_write_time(page, now + std::chrono::seconds(5));
  std::filesystem::last_write_time(output, now + std::chrono::seconds(2));
  EXPECT_EQ(freshness(dir.path() / "Unpacked", output), Freshness::Older);
  std::filesystem::last_write_time(output, now + std::chrono::seconds(9));
  EXPECT_EQ(freshness(dir.path() / "Unpacked", output), Freshness::UpToDate);
}

}  // namespace
}  // namespace tavrel::library
