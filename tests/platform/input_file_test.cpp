#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

using testing::ScratchDir;

TEST(InputFile, OpensOnlyRegularFilesAndNeverBlocks) {
  ScratchDir dir;
  const std::string fifo = dir.path().string() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string name, path, want_error;
  };
  const Case cases[] = {
      // A FIFO without a writer would block a plain open for ever.
      {"FIFO", fifo, "not a regular file (a FIFO)"},
      {"character device", "/dev/null", "not a regular file (a character device)"},
      {"directory", dir.path(), "Is a directory (os error 21)"},
      {"missing", dir.path().string() + "/missing", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = InputFile::open(c.path);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(), c.want_error);
    EXPECT_EQ(file.error().cause(), nullptr);
  }
}

TEST(InputFile, RegularFileReadsAsUsualThroughALink) {
  ScratchDir dir;
  const std::string path = dir.write("book", "content");
  const std::string link = dir.path().string() + "/link";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  auto file = InputFile::open(link);
  ASSERT_TRUE(file) << file.error().message();
  char buffer[16];
  auto n = file->read_some(buffer);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buffer, *n), "content");
  auto size = file->size();
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, 7u);
}

}  // namespace
}  // namespace tavrel::platform
