/*
 * Tests opening, reading and discarding through InputFile on real files, FIFOs and devices. A file
 * opened to discard can have whole pages in a range turned into zeros without its size changing,
 * while one opened plainly ignores the same call. The discard tests fill a file with bytes that
 * are nowhere zero, so that freed pages stand out when the content is read back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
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
    // Both ways of opening must refuse the same paths with the same message.
    for (const bool to_discard : {false, true}) {
      SCOPED_TRACE(c.name + (to_discard ? ", opened to discard" : ""));
      auto file = to_discard ? InputFile::open_to_discard(c.path) : InputFile::open(c.path);
      ASSERT_FALSE(file);
      EXPECT_EQ(file.error().message(), c.want_error);
      EXPECT_EQ(file.error().cause(), nullptr);
    }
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

// Bytes that no page of the file repeats, none of them zero.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  // The remainder plus one lies between 1 and 251, so no byte is zero. With pages of 4096 bytes, a
  // byte one page on differs by 59 or 60 modulo 251, so a page read from the wrong place shows.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(1 + (i * 7 + i / 4093) % 251);
  return bytes;
}

// Cuts the result to what was read, so a failed read gives an empty string after its own test
// failure.
std::string read_all(const InputFile& file, std::size_t size) {
  std::string bytes(size, '\0');
  auto n = file.read_at(0, bytes);
  EXPECT_TRUE(n) << n.error().message();
  bytes.resize(n ? *n : 0);
  return bytes;
}

TEST(InputFile, DiscardFreesTheWholePagesInsideTheRangeAlone) {
  // The page size differs between systems, so the cases are written in multiples of it.
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t size = 5 * page + 100;
  const std::string original = patterned(size);
  struct Case {
    std::string name;
    std::uint64_t offset, length;
    // The start is rounded up to a page and the end down. With pages of 4096, offset 2048 and
    // length 12288 end at 14336, which leaves 4096 to 12288 as zeros. Equal bounds mean that
    // nothing changes.
    std::size_t zero_from, zero_to;  // what reads as zeros afterwards
  };
  const Case cases[] = {
      {"partial pages at both ends", page / 2, 3 * page, page, 3 * page},
      {"exact pages", page, 2 * page, page, 3 * page},
      {"within one page", page + 1, page - 2, 0, 0},
      // The last page lies wholly inside the range, its end past the file's.
      {"past the end", 4 * page, 10 * page, 4 * page, size},
      {"nothing", 2 * page, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    auto file = InputFile::open_to_discard(dir.write("book.htmlz", original));
    ASSERT_TRUE(file) << file.error().message();
    file->discard(c.offset, c.length);
    std::string want = original;
    for (std::size_t i = c.zero_from; i < c.zero_to; ++i) want[i] = '\0';
    // Asks for one byte more than the file should hold, so that a file that grew would not compare
    // equal.
    EXPECT_TRUE(read_all(*file, size + 1) == want);
    auto after = file->size();
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, size);
  }
}

TEST(InputFile, DiscardLeavesAFileOpenedForReadingAsItIs) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::string original = patterned(4 * page);
  ScratchDir dir;
  const std::string path = dir.write("book.epub", original);
  {
    // The block closes this handle before the path is opened again, so the content is checked both
    // through the handle that called discard and through a fresh one.
    auto file = InputFile::open(path);
    ASSERT_TRUE(file) << file.error().message();
    file->discard(0, 4 * page);
    EXPECT_TRUE(read_all(*file, 4 * page) == original);
  }
  auto again = InputFile::open(path);
  ASSERT_TRUE(again);
  EXPECT_TRUE(read_all(*again, 4 * page) == original);
}

}  // namespace
}  // namespace tavrel::platform
