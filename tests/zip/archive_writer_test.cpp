#include "zip/archive_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/scratch_dir.h"
#include "zip/archive_reader.h"

namespace tavrel::zip {
namespace {

TEST(ArchiveWriter, WritesMembersThatTheReaderReadsBack) {
  testing::ScratchDir dir;
  const std::filesystem::path path = dir.path() / "book.epub";
  auto created = platform::OutputFile::create_new(path);
  ASSERT_TRUE(created && *created);
  const std::string text(100000, 'a');
  const std::string noise = [] {
    std::string bytes;
    std::uint32_t state = 1;
    for (int i = 0; i < 5000; ++i)
      bytes += static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    return bytes;
  }();
  {
    ArchiveWriter writer(**created);
    ASSERT_TRUE(writer.add("mimetype", "application/epub+zip", ArchiveWriter::Method::Stored));
    ASSERT_TRUE(writer.add("OEBPS/text.xhtml", text, ArchiveWriter::Method::Deflated));
    // Deflating gains nothing here: stored instead.
    ASSERT_TRUE(writer.add("OEBPS/noise.bin", noise, ArchiveWriter::Method::Deflated));
    ASSERT_TRUE(
        writer.add("OEBPS/\xE7\xAC\xAC\xE4\xB8\x80.xhtml", "", ArchiveWriter::Method::Deflated));
    ASSERT_TRUE(writer.finish());
  }
  ASSERT_TRUE((*created)->close());
  auto file = platform::InputFile::open(path);
  ASSERT_TRUE(file);
  auto size = file->size();
  ASSERT_TRUE(size);
  // Far smaller than its text: the text was deflated.
  EXPECT_LT(*size, 10000u);
  std::array<char, 38> start{};
  ASSERT_TRUE(file->read_at(0, start));
  // The first member stored, its name and content right after its header,
  // as readers of the EPUB format look for them.
  EXPECT_EQ(std::string(start.data() + 30, 8), "mimetype");
  EXPECT_EQ(start[8], 0);
  auto archive = open_zip_archive(std::move(*file));
  ASSERT_TRUE(archive) << archive.error().message();
  EXPECT_EQ((*archive)->names(),
            (std::vector<std::string>{"mimetype", "OEBPS/text.xhtml", "OEBPS/noise.bin",
                                      "OEBPS/\xE7\xAC\xAC\xE4\xB8\x80.xhtml"}));
  const std::string contents[] = {"application/epub+zip", text, noise, ""};
  for (std::size_t i = 0; i < 4; ++i) {
    auto read = (*archive)->read(i);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, contents[i]);
  }
}

}  // namespace
}  // namespace tavrel::zip
