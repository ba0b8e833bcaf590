#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/scratch_dir.h"
#include "zip/archive_reader.h"
#include "zip/zip_writer.h"

namespace tavrel::zip {
namespace {

using testing::build_zip;
using testing::ScratchDir;
using testing::ZipLayout;
using testing::ZipMember;

Result<std::unique_ptr<ArchiveReader>> open_zip(const std::string& path) {
  auto file = platform::InputFile::open(path);
  if (!file) return fail(std::move(file.error()));
  return open_zip_archive(std::move(*file));
}

TEST(ZipArchive, ListsEveryNameInDirectoryOrder) {
  ScratchDir dir;
  const std::string path =
      dir.write("a.htmlz", build_zip({{.name = "index.html", .content = "<html><head>"},
                                      {.name = "images/"},
                                      {.name = "images/a.png", .content = "png", .method = 8},
                                      {.name = "", .content = "nameless"}}));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  EXPECT_EQ((*archive)->names(),
            (std::vector<std::string>{"index.html", "images/", "images/a.png", ""}));
}

TEST(ZipArchive, DecodesNamesByTheLanguageEncodingFlag) {
  struct Case {
    std::string name;
    std::string raw;
    bool utf8_flag = false;
    std::string want;
  };
  const Case cases[] = {
      {.name = "UTF-8 with the flag",
       .raw = "caf\xC3\xA9.png",
       .utf8_flag = true,
       .want = "caf\xC3\xA9.png"},
      {.name = "code page 437 without it", .raw = "caf\x82.png", .want = "caf\xC3\xA9.png"},
      // The same two bytes read as code page 437 are two other characters.
      {.name = "UTF-8 bytes without the flag",
       .raw = "caf\xC3\xA9.png",
       .want = "caf\xE2\x94\x9C\xE2\x8C\x90.png"},
      {.name = "ASCII", .raw = "a b.png", .want = "a b.png"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(
        "a.htmlz", build_zip({{.name = c.raw, .content = "x", .utf8_name = c.utf8_flag}}));
    auto archive = open_zip(path);
    ASSERT_TRUE(archive) << archive.error().message();
    EXPECT_EQ((*archive)->names(), std::vector<std::string>{c.want});
  }
}

TEST(ZipArchive, ReadsStoredAndDeflatedMembersAgainAndAgain) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += "line " + std::to_string(i) + "\n";
  ScratchDir dir;
  const std::string path =
      dir.write("a.htmlz", build_zip({{.name = "stored", .content = "plain bytes\x00\xFF"},
                                      {.name = "deflated", .content = big, .method = 8},
                                      {.name = "empty", .content = ""},
                                      {.name = "empty deflated", .content = "", .method = 8}}));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto stored = (*archive)->read(0);
    ASSERT_TRUE(stored) << stored.error().message();
    EXPECT_EQ(*stored, "plain bytes\x00\xFF");
    auto deflated = (*archive)->read(1);
    ASSERT_TRUE(deflated) << deflated.error().message();
    EXPECT_EQ(*deflated, big);
    auto empty = (*archive)->read(2);
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_EQ(*empty, "");
    auto empty_deflated = (*archive)->read(3);
    ASSERT_TRUE(empty_deflated) << empty_deflated.error().message();
    EXPECT_EQ(*empty_deflated, "");
  }
}

TEST(ZipArchive, StaysReadableAfterTheFileIsRemoved) {
  ScratchDir dir;
  const std::string path =
      dir.write("a.htmlz", build_zip({{.name = "a", .content = "content", .method = 8}}));
  auto archive = open_zip(path);
  ASSERT_TRUE(archive) << archive.error().message();
  ASSERT_TRUE(platform::remove_file(path));
  auto content = (*archive)->read(0);
  ASSERT_TRUE(content) << content.error().message();
  EXPECT_EQ(*content, "content");
}

TEST(ZipArchive, AnEndRecordSignatureInTheCommentIsNotTakenForTheRecord) {
  // The bytes of an end record's signature, and enough after them to pass
  // for one, inside the archive's comment.
  const std::string fake_record = std::string("PK\5\6") + std::string(18, '\x7f');
  for (const std::string& comment :
       {std::string("PK\5\6"), "a PK\5\6 b" + fake_record + "c", fake_record}) {
    SCOPED_TRACE(::testing::PrintToString(comment));
    ScratchDir dir;
    const std::string path = dir.write(
        "c.htmlz",
        build_zip({{.name = "index.html", .content = "<html><head>"}}, {.comment = comment}));
    auto archive = open_zip(path);
    ASSERT_TRUE(archive) << archive.error().message();
    EXPECT_EQ((*archive)->names(), std::vector<std::string>{"index.html"});
    auto content = (*archive)->read(0);
    ASSERT_TRUE(content) << content.error().message();
    EXPECT_EQ(*content, "<html><head>");
  }
}

TEST(ZipArchive, RefusesWhatIsNotAZipArchive) {
  const std::string whole = build_zip({{.name = "index.html", .content = "<html><head>"}});
  struct Case {
    std::string name, bytes, cause;
  };
  const Case cases[] = {
      {"empty", "", "Not a zip archive"},
      {"text", "<html><head></head></html>", "Not a zip archive"},
      {"truncated", whole.substr(0, whole.size() - 10), "Not a zip archive"},
      {"several disks", build_zip({{.name = "a", .content = "x"}}, ZipLayout{.disk_number = 1}),
       "Multi-disk zip archives not supported"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("a.htmlz", c.bytes);
    auto archive = open_zip(path);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().message(), c.cause);
    EXPECT_EQ(archive.error().cause(), nullptr);
  }
}

TEST(ZipArchive, MemberErrorsAreTheReadersOwnWords) {
  struct Case {
    std::string name;
    ZipMember member;
    std::string want;
  };
  const Case cases[] = {
      {"CRC mismatch stored", {.name = "a.css", .content = "body {}", .crc = 1234}, "CRC error"},
      {"CRC mismatch deflated",
       {.name = "a.css", .content = "body {}", .method = 8, .crc = 1234},
       "CRC error"},
      {"bzip2",
       {.name = "a.css", .content = "BZh91AY", .method = 12},
       "unsupported compression method 12 for member a.css"},
      {"LZMA",
       {.name = "a.css", .content = "x", .method = 14},
       "unsupported compression method 14 for member a.css"},
      {"encrypted",
       {.name = "a.css", .content = "x", .encrypted = true},
       "member a.css is encrypted"},
      {"bad local header",
       {.name = "a.css", .content = "x", .bad_local_signature = true},
       "member a.css does not start with a local file header"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("a.htmlz", build_zip({c.member}));
    auto archive = open_zip(path);
    ASSERT_TRUE(archive) << archive.error().message();
    auto content = (*archive)->read(0);
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error().message(), c.want);
    EXPECT_EQ(content.error().cause(), nullptr);
  }
}

TEST(ZipArchive, SizeThatDisagreesWithTheDataIsAnErrorNotAHugeBuffer) {
  struct Case {
    std::string name;
    ZipMember member;
    std::string want;
  };
  const Case cases[] = {
      {"16 TiB deflated",
       {.name = "a", .content = "tiny", .method = 8, .claimed_size = 1ull << 44},
       "member a holds 4 bytes, but the central directory says 17592186044416"},
      {"16 TiB stored",
       {.name = "a", .content = "tiny", .claimed_size = 1ull << 44},
       "Zip archive inconsistent"},
      {"4 GiB deflated",
       {.name = "a", .content = "tiny", .method = 8, .claimed_size = 0xfffffff0},
       "member a holds 4 bytes, but the central directory says 4294967280"},
      {"too small",
       {.name = "a", .content = "longer than claimed", .method = 8, .claimed_size = 3},
       "member a holds more than the 3 bytes the central directory says"},
      // The read stops at the first byte past the claim, long before the end
      // where the CRC-32 would be compared.
      {"too small, and a CRC-32 that the end would refuse",
       {.name = "a",
        .content = std::string(1 << 20, 'z'),
        .method = 8,
        .crc = 0,
        .claimed_size = 1000},
       "member a holds more than the 1000 bytes the central directory says"},
      {"too small, stored",
       {.name = "a", .content = std::string(1 << 20, 'z'), .crc = 0, .claimed_size = 1000},
       "member a holds more than the 1000 bytes the central directory says"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("a.htmlz", build_zip({c.member}));
    auto archive = open_zip(path);
    ASSERT_TRUE(archive) << archive.error().message();
    auto content = (*archive)->read(0);
    ASSERT_FALSE(content) << "read " << content->size() << " bytes";
    EXPECT_EQ(content.error().message(), c.want);
  }
}

}  // namespace
}  // namespace tavrel::zip
