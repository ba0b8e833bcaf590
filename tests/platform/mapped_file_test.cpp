/*
 * Tests MappedFile, which shows a file's content as a view of memory and can let go of pages
 * already read. The central rule is that release affects memory use alone: the bytes must read the
 * same afterwards, even once a temporary file has lost its name. Most tests write a patterned
 * file, map it, release or move, and compare the view with the original. On Linux the last test
 * also measures the resident memory.
 */
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "support/scratch_dir.h"

namespace tavrel::platform {
namespace {

using testing::ScratchDir;

// Bytes that differ from page to page and within each.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  // Going on by 4096 bytes changes the value by 190 modulo 251, since 4096 * 131 leaves 189 and
  // the page number adds one. A page mapped in another's place would therefore not compare equal.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 4096) % 251);
  return text;
}

TEST(MappedFile, MapsTheWholeFile) {
  ScratchDir dir;
  // An empty file is a case of its own, since mmap refuses a length of zero. The other sizes lie
  // on and around the edge of a 4096-byte page, and just past a multiple of 64 KiB.
  for (const std::size_t size : {0, 1, 4095, 4096, 4097, 3 * 65536 + 5}) {
    SCOPED_TRACE(size);
    const std::string content = pattern(size);
    auto mapped = MappedFile::open(dir.write("f", content));
    ASSERT_TRUE(mapped) << mapped.error().message();
    EXPECT_EQ(mapped->bytes().size(), size);
    EXPECT_TRUE(mapped->bytes() == content);
  }
}

TEST(MappedFile, PagesLetGoReadAsBefore) {
  ScratchDir dir;
  const std::string content = pattern(10 * 65536 + 17);
  auto mapped = MappedFile::open(dir.write("f", content));
  ASSERT_TRUE(mapped) << mapped.error().message();
  // Forward by odd steps, as a reader goes, then past the end; then all of
  // it again from the start, and a range given backwards.
  for (const std::size_t step : {1, 4093, 65537}) {
    SCOPED_TRACE(step);
    std::size_t from = 0;
    // The bound lets two ranges end past the content: the first one crosses its end or starts
    // there, the second begins beyond it.
    for (std::size_t to = step; to < content.size() + 2 * step; to += step) {
      mapped->release(from, to);
      from = to;
      // Once a page is passed: a whole compare at every byte is slow.
      if (to / 4096 != (to - step) / 4096 || to >= content.size()) {
        // Comparing touches the released pages again, so they must come back with the file's
        // bytes.
        ASSERT_TRUE(mapped->bytes() == content) << to;
      }
    }
  }
  mapped->release(0, content.size());
  // The end lies before the start, so a length taken by plain unsigned subtraction would wrap to a
  // huge number.
  mapped->release(content.size(), 0);
  EXPECT_TRUE(mapped->bytes() == content);
}

TEST(MappedFile, ATemporaryFileLeavesNoName) {
  ScratchDir dir;
  const std::string content = pattern(70000);
  const std::filesystem::path path = dir.write("index.html", content);
  {
    auto mapped = MappedFile::open_temporary(path);
    ASSERT_TRUE(mapped) << mapped.error().message();
#ifndef _WIN32
    EXPECT_FALSE(std::filesystem::exists(path)) << "POSIX removes the name at once";
#endif
    // The pages must still come back from the file although, on POSIX, it no longer has a name.
    mapped->release(0, content.size());
    EXPECT_TRUE(mapped->bytes() == content);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(MappedFile, AMoveTakesTheMapping) {
  ScratchDir dir;
  const std::string content = pattern(5000);
  auto mapped = MappedFile::open(dir.write("f", content));
  ASSERT_TRUE(mapped) << mapped.error().message();
  MappedFile moved(std::move(*mapped));
  EXPECT_TRUE(moved.bytes() == content);
  EXPECT_TRUE(mapped->bytes().empty());
  // This one holds a live mapping of its own, so the assignment below has to replace it, not just
  // fill an empty object.
  auto other = MappedFile::open(dir.write("g", "other"));
  ASSERT_TRUE(other) << other.error().message();
  *other = std::move(moved);
  EXPECT_TRUE(other->bytes() == content);
  EXPECT_TRUE(moved.bytes().empty());
}

TEST(MappedFile, WhatCannotBeMappedIsTheSystemsError) {
  ScratchDir dir;
  auto missing = MappedFile::open(dir.path() / "missing");
  ASSERT_FALSE(missing);
  // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
  EXPECT_EQ(missing.error().message(), os_error(2).message());
  EXPECT_FALSE(MappedFile::open(dir.path()));
  EXPECT_FALSE(MappedFile::open_temporary(dir.path() / "missing"));
}

#ifdef __linux__
// The resident size of the mapping at `address`, from /proc/self/smaps.
std::size_t resident_kib(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  // Sets a mapping's first line apart from the field lines under it, such as "Rss:", whose first
  // word is not a range of hexadecimal addresses.
  const auto hexadecimal = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
  };
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's first line: "begin-end perms offset device inode path".
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash < space && space != std::string::npos &&
        hexadecimal(std::string_view(line).substr(0, dash))) {
      const std::uintptr_t begin = std::stoull(line.substr(0, dash), nullptr, 16);
      // The conversion stops at the space after the end address, so the rest of the line need not
      // be cut off.
      const std::uintptr_t end = std::stoull(line.substr(dash + 1), nullptr, 16);
      inside = begin <= at && at < end;
      continue;
    }
    if (inside && line.starts_with("Rss:")) return std::stoull(line.substr(4));
  }
  // Zero is also the answer when no mapping holds the address.
  return 0;
}

TEST(MappedFile, PagesLetGoLeaveTheProcesssMemory) {
  ScratchDir dir;
  const std::size_t size = std::size_t{8} << 20;
  auto mapped = MappedFile::open(dir.write("f", pattern(size)));
  ASSERT_TRUE(mapped) << mapped.error().message();
  const std::string_view bytes = mapped->bytes();
  unsigned sum = 0;
  // One read in each 4096 bytes brings every page into memory, and checking the sum afterwards
  // keeps the reads from being optimised away.
  for (std::size_t i = 0; i < size; i += 4096) sum += static_cast<unsigned char>(bytes[i]);
  EXPECT_GT(sum, 0u);
  // The file is 8192 KiB, and 64 KiB of slack is allowed: at least 8128 now, and at most 4160 once
  // half is released.
  EXPECT_GE(resident_kib(bytes.data()), 8 * 1024 - 64);
  mapped->release(0, size / 2);
  EXPECT_LE(resident_kib(bytes.data()), 4 * 1024 + 64);
  mapped->release(size / 2, size);
  EXPECT_EQ(resident_kib(bytes.data()), 0u);
}
#endif

}  // namespace
}  // namespace tavrel::platform
