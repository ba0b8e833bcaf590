// Books that Calibre itself writes, where Calibre is installed: real MOBI and
// AZW3 files must pass the screening, and the record reader must take them
// apart.
#include "screening/palmdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "screening/screening.h"
#include "support/scratch_dir.h"

namespace tavrel::screening {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Copies as much as fits: input shorter than the block leaves the initialiser's zeros behind it,
// longer input is cut at kFirstBlockSize.
std::array<char, kFirstBlockSize> first_block_of(std::string_view bytes) {
  std::array<char, kFirstBlockSize> block{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
  return block;
}

TEST(ScreeningWithCalibre, RealMobiAndAzw3PassAndParse) {
  const fs::path epub = "/usr/share/calibre/quick_start/eng.epub";
  if (!fs::exists(epub)) GTEST_SKIP() << "Calibre's quick start book is not installed";

  // NOTE: through the shell, so the test needs nothing of the process layer.
  if (std::system("command -v ebook-convert >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ebook-convert is not on the PATH";
  }
  ScratchDir dir;
  for (const char* extension : {".mobi", ".azw3"}) {
    SCOPED_TRACE(extension);
    const fs::path book = fs::path(dir.path()) / (std::string("book") + extension);
    const std::string command =
        "ebook-convert '" + epub.string() + "' '" + book.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream in(book, std::ios::binary);
    std::string head(kFirstBlockSize, '\0');
    in.read(head.data(), head.size());
    // A file shorter than the block makes read() stop early. gcount() is what really arrived, and
    // the resize drops the unread filler.
    head.resize(in.gcount());
    const auto block = first_block_of(head);
    // A PalmDB header carries its four-byte type at offset 60 and its four-byte creator at 64,
    // here "BOOK" and "MOBI".
    EXPECT_EQ(std::string_view(block.data() + 60, 8), "BOOKMOBI");
    auto file = platform::InputFile::open(book);
    ASSERT_TRUE(file) << file.error().message();
    auto size = file->size();
    ASSERT_TRUE(size) << size.error().message();
    InputFileSource source(*file, *size);
    const Status status = screen_input(block, source, book);
    EXPECT_TRUE(status) << status.error().message();

    auto db = parse_palmdb(source);
    ASSERT_TRUE(db) << db.error().message();
    EXPECT_GT(db->records.size(), 0u);
    // The bytes ahead of the first record plus the lengths of the records must come to the whole
    // file. With a first offset of 100 and records of 30 and 20 bytes, the source must be 150
    // bytes long; a record cut short would break the sum.
    std::uint64_t total = db->records.front().offset;
    for (const PalmDbRecord& r : db->records) {
      auto bytes = read_record(source, r);
      ASSERT_TRUE(bytes) << bytes.error().message();
      total += bytes->size();
    }
    EXPECT_EQ(total, source.size());
  }
}

}  // namespace
}  // namespace tavrel::screening
