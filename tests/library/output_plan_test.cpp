#include "library/output_plan.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_dir.h"

namespace tavrel::library {
namespace {

TEST(PlanOutputs, BesideEachBookOrBelowTheOutputFolder) {
  struct Case {
    std::string_view name;
    std::vector<FoundBook> books;
    std::optional<std::filesystem::path> folder;
    bool remove_ext;
    std::vector<std::filesystem::path> want;
  };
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
    ASSERT_TRUE(plan) << plan.error().message();
    ASSERT_EQ(plan->size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ((*plan)[i].book, c.books[i].book);
      EXPECT_EQ((*plan)[i].output, c.want[i]);
    }
  }
}

TEST(PlanOutputs, RefusesTwoBooksWithOneOutput) {
  struct Case {
    std::string_view name;
    std::vector<FoundBook> books;
    std::optional<std::filesystem::path> folder;
    bool remove_ext;
    std::string_view want;
  };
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
       "\"b/a.epub\" and \"b/./a.epub\" would both be written to \"b/./a.epub.html\"; convert one "
       "of them in a run of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_outputs(c.books, c.folder, c.remove_ext);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().message(), c.want);
  }
}

TEST(UpToDate, AnOutputNewerThanItsBook) {
  testing::ScratchDir dir;
  const std::filesystem::path book = dir.write("a.epub", "book");
  const std::filesystem::path output = dir.write("a.epub.html", "output");
  const auto now = std::filesystem::last_write_time(book);
  std::filesystem::last_write_time(output, now + std::chrono::seconds(1));
  EXPECT_TRUE(up_to_date(book, output));
  std::filesystem::last_write_time(output, now - std::chrono::seconds(1));
  EXPECT_FALSE(up_to_date(book, output));
  EXPECT_FALSE(up_to_date(book, dir.path() / "missing.html"));
  EXPECT_FALSE(up_to_date(dir.path() / "missing.epub", output));
}

}  // namespace
}  // namespace tavrel::library
