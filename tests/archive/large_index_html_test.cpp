// index.html read into a file of its own, where the file system is full: a
// test of its own, since only POSIX lets a test mount a small file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/htmlz_open.h"
#include "archive/required_members.h"
#include "base/path_quote.h"
#include "support/scratch_dir.h"
#include "support/small_tmpfs.h"
#include "support/zip_writer.h"

namespace tavrel::archive {
namespace {

TEST(LoadRequiredMembers, AnIndexLargerThanTheRoomForItsFileSaysSo) {
  std::string index = "<html><head></head><body>";
  for (int i = 0; i < 40000; ++i) index += "<p>line " + std::to_string(i) + "</p>\n";
  testing::ScratchDir dir;
  const std::string htmlz = dir.write(
      "book.htmlz", testing::build_zip({{.name = "index.html", .content = index, .method = 8},
                                        {.name = "style.css", .content = "p {}"},
                                        {.name = "metadata.opf", .content = "<package/>"}}));
  testing::SmallTmpfs disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.problem();
  auto files = open_htmlz_files(*platform::InputFile::open(htmlz), htmlz);
  ASSERT_TRUE(files) << files.error().message();
  const std::filesystem::path into = disk.path() / "index.html";
  auto members = load_required_members(*files, LargeIndexHtml{.file = into, .held_up_to = 1024});
  ASSERT_FALSE(members);
  EXPECT_EQ(members.error().chain(),
            (std::vector<std::string>{"failed to write index.html into " + tavrel::quoted(into),
                                      "No space left on device (os error 28)"}));
}

}  // namespace
}  // namespace tavrel::archive
