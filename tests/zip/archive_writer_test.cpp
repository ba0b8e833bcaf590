/*
 * Runs an ArchiveWriter and checks what comes out by opening the result again with ZipArchive.
 * Source archives are made as bytes by build_zip and opened through open_at, while written gives a
 * test's callback a writer on a new out.zip, then finishes, closes and reopens it in that order.
 * The test of a failing copy drives the writer itself, since written expects finishing and
 * reopening to succeed.
 */
#include "zip/archive_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"
#include "zip/zip_archive.h"

namespace tavrel::zip {
namespace {

using testing::build_zip;
using testing::ScratchDir;
using testing::ZipMember;

// An archive that does not open is recorded with EXPECT and returned as null, because ASSERT can
// only be used in functions that return void. Callers therefore assert the pointer before they use
// it.
std::unique_ptr<ZipArchive> open_at(const std::filesystem::path& path) {
  auto file = platform::InputFile::open(path);
  EXPECT_TRUE(file) << file.error().message();
  auto archive = ZipArchive::open(std::make_shared<const platform::InputFile>(std::move(*file)));
  EXPECT_TRUE(archive) << archive.error().message();
  return archive ? std::move(*archive) : nullptr;
}

// What `write` puts into a new archive, opened again.
template <class Write>
std::unique_ptr<ZipArchive> written(const ScratchDir& dir, const Write& write) {
  const std::filesystem::path path = dir.path() / "out.zip";
  auto out = platform::OutputFile::create_or_truncate(path);
  EXPECT_TRUE(out);
  {
    // The inner block destroys the writer before the file it was given is closed and read back.
    ArchiveWriter writer(*out);
    write(writer);
    const Status finished = writer.finish();
    EXPECT_TRUE(finished) << finished.error().message();
  }
  EXPECT_TRUE(out->close());
  return open_at(path);
}

TEST(ArchiveWriter, CopiesMembersAsStoredAndAddsNewOnes) {
  ScratchDir dir;
  const std::string text(5000, 'a');
  auto source = open_at(dir.write(
      "in.zip", build_zip({{.name = "mimetype", .content = "application/epub+zip"},
                           {.name = "deflated.txt", .content = text, .method = 8},
                           {.name = "caf\x82.txt", .content = "cp437"},
                           {.name = "stored.bin", .content = std::string(300000, 'x')}})));
  ASSERT_TRUE(source);
  auto copy = written(dir, [&](ArchiveWriter& writer) {
    for (std::size_t i = 0; i < source->names().size(); ++i) {
      // Index 2 is the member whose raw name holds the code page 437 byte 0x82. It is copied under
      // a UTF-8 name, so the copy also shows a rename without touching the data.
      const Status copied =
          i == 2 ? writer.copy(*source, i, "caf\xC3\xA9.txt") : writer.copy(*source, i);
      EXPECT_TRUE(copied) << copied.error().message();
    }
    EXPECT_TRUE(writer.add("new/第一.xhtml", "<html/>"));
    EXPECT_TRUE(writer.add("empty", ""));
  });
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->names(), (std::vector<std::string>{"mimetype", "deflated.txt", "caf\xC3\xA9.txt",
                                                     "stored.bin", "new/第一.xhtml", "empty"}));
  // The first member as an EPUB needs it: stored, its name unflagged.
  EXPECT_EQ(copy->entry(0).method, 0);
  EXPECT_EQ(copy->stored_name(0).raw, "mimetype");
  // The data went through as it was stored.
  EXPECT_EQ(copy->entry(1).method, 8);
  EXPECT_EQ(copy->entry(1).compressed_size, source->entry(1).compressed_size);
  EXPECT_EQ(copy->entry(1).dos_time, source->entry(1).dos_time);
  // Renamed and new names are flagged as UTF-8 where they are not ASCII.
  EXPECT_EQ(copy->stored_name(2).strict, "caf\xC3\xA9.txt");
  // Bit 11 of the flags, 0x800, marks a name as UTF-8.
  EXPECT_NE(copy->entry(2).flags & 0x800, 0);
  EXPECT_EQ(copy->stored_name(4).strict, "new/第一.xhtml");
  EXPECT_EQ(copy->entry(5).flags & 0x800, 0);
  const std::vector<std::string> contents = {"application/epub+zip",   text,      "cp437",
                                             std::string(300000, 'x'), "<html/>", ""};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(copy->names()[i]);
    auto content = copy->read(i);
    ASSERT_TRUE(content) << content.error().message();
    EXPECT_EQ(*content, contents[i]);
  }
}

TEST(ArchiveWriter, AReplacedMemberKeepsItsStoredName) {
  ScratchDir dir;
  // A name no UTF-8 writer could write again: control bytes, read as CP437.
  const std::string raw("OEBP\x7f\x00\x01.opf", 11);
  auto source =
      open_at(dir.write("in.zip", build_zip({{.name = raw, .content = "old", .method = 8}})));
  ASSERT_TRUE(source);
  auto copy = written(dir, [&](ArchiveWriter& writer) {
    const Status replaced = writer.replace(*source, 0, "new content");
    EXPECT_TRUE(replaced) << replaced.error().message();
  });
  ASSERT_TRUE(copy);
  // The raw string was built with its length of 11, so this comparison goes on past the NUL to the
  // last byte of the name.
  EXPECT_EQ(copy->stored_name(0).raw, raw);
  EXPECT_EQ(copy->names(), source->names());
  // With the UTF-8 bit clear, the kept bytes are again read as code page 437, which is why both
  // archives list the same name.
  EXPECT_EQ(copy->entry(0).flags & 0x800, 0);
  auto content = copy->read(0);
  ASSERT_TRUE(content) << content.error().message();
  EXPECT_EQ(*content, "new content");
}

TEST(ArchiveWriter, AMemberWhoseDataIsNotThereFailsTheCopy) {
  ScratchDir dir;
  // The central directory says the data is longer than the file holds.
  auto source = open_at(dir.write(
      "in.zip", build_zip({{.name = "a", .content = "abc", .claimed_compressed_size = 1 << 20}})));
  ASSERT_TRUE(source);
  // The claimed 1 << 20 bytes are 1048576, far more than this source file holds, and the copy
  // itself has to report that.
  auto out = platform::OutputFile::create_or_truncate(dir.path() / "out.zip");
  ASSERT_TRUE(out);
  ArchiveWriter writer(*out);
  const Status copied = writer.copy(*source, 0);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message(), "Premature end of file");
}

TEST(ArchiveWriter, WritesZip64EndRecordsForMoreThanASixteenBitCount) {
  ScratchDir dir;
  // A 16-bit count ends at 65535. Cut to 16 bits, 70000 would become 4464, so both the number of
  // names and the last name would show a lost high part.
  constexpr std::size_t kCount = 70000;
  auto copy = written(dir, [&](ArchiveWriter& writer) {
    // An ASSERT that fails in here leaves only the callback, not the test: written still finishes
    // the archive, and the count checked below then falls short.
    for (std::size_t i = 0; i < kCount; ++i)
      ASSERT_TRUE(writer.add(std::to_string(i), std::to_string(i)));
  });
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->names().size(), kCount);
  EXPECT_EQ(copy->names().back(), std::to_string(kCount - 1));
  auto last = copy->read(kCount - 1);
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, std::to_string(kCount - 1));
}

}  // namespace
}  // namespace tavrel::zip
